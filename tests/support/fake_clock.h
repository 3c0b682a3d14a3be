// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/events.h"

#include <functional>
#include <utility>
#include <vector>

// Stands in for the program's sleep while it lives: pauses return at once and are recorded,
// and time moves only by them or by Advance().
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

    // Runs after every recorded pause, with the program stopped inside its Sleep(): a test can
    // look at the window there, advance time, or post input for the next event pump.
    void OnSleep(std::function<void(int ms)> hook) { m_onSleep = std::move(hook); }

private:
    long long m_now = 0;
    std::vector<int> m_sleeps;
    std::function<void(int ms)> m_onSleep;
    SleepFunction m_previous;
};
