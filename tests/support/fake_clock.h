// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/clock.h"
#include "platform/events.h"

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class QWindow;

// Stands in for the program's sleep, and for its wait for the display to show a new picture,
// while it lives: both return at once and are recorded, and time moves only by the pauses or
// by Advance(). The program's clock (NowMs) reads this time too, from any thread.
class FakeClock
{
public:
    FakeClock();
    ~FakeClock();
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    static FakeClock *current(); // the clock in place, or nullptr

    long long Now() const { return m_now; } // milliseconds since the clock was put in
    void Advance(int ms) { m_now += ms; }
    const std::vector<int> &Sleeps() const { return m_sleeps; }
    void ClearSleeps() { m_sleeps.clear(); }

    // Every pause and every wait for the display, in the order the program made them.
    struct Step {
        enum class Kind { Sleep, Present } kind;
        int ms; // Sleep: how long
        QWindow *window; // Present: whose picture
        bool operator==(const Step &) const = default;
    };
    const std::vector<Step> &Steps() const { return m_steps; }
    void ClearSteps() { m_steps.clear(); }
    int Presentations() const; // waits for the display so far

    // Runs after every recorded pause, with the program stopped inside its Sleep(): a test can
    // look at the window there, advance time, or post input for the next event pump.
    void OnSleep(std::function<void(int ms)> hook) { m_onSleep = std::move(hook); }
    // Runs at every wait for the display, with the program stopped inside its PumpEvents()
    // after the pump has sent the window's new picture: what the window shows now is what the
    // screen would show at its next refresh.
    void OnPresent(std::function<void(QWindow *window)> hook) { m_onPresent = std::move(hook); }

private:
    std::atomic<long long> m_now { 0 };
    std::vector<int> m_sleeps;
    std::vector<Step> m_steps;
    std::function<void(int ms)> m_onSleep;
    std::function<void(QWindow *window)> m_onPresent;
    SleepFunction m_previous;
    PresentFunction m_previousPresent;
    ClockFunction m_previousClock;
};
