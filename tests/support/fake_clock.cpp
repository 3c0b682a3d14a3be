// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/fake_clock.h"

#include <algorithm>

namespace
{
// The FakeClock now in place. The constructor sets it and the destructor clears it; current()
// returns it.
FakeClock *installed = nullptr;
}

// Each Set...Function call puts in a hook that captures this and returns the hook it replaced.
// That old hook is kept so the destructor can put it back.
FakeClock::FakeClock()
    : m_previous(SetSleepFunction([this](int ms) {
        m_sleeps.push_back(ms);
        m_steps.push_back({ Step::Kind::Sleep, ms, nullptr });
        // Time moves only here and in Advance(). For example, Sleep(16) at Now() == 0 leaves Now()
        // at 16.
        m_now += ms;
        if (m_onSleep)
            m_onSleep(ms);
    }))
    , m_previousPresent(SetPresentFunction([this](QWindow *window) {
        m_steps.push_back({ Step::Kind::Present, 0, window });
        if (m_onPresent)
            m_onPresent(window);
    }))
    , m_previousClock(SetClockFunction([this] { return m_now.load(); }))
{
    installed = this;
}

FakeClock::~FakeClock()
{
    // The hooks go back in the reverse of the order they were put in.
    SetClockFunction(std::move(m_previousClock));
    SetPresentFunction(std::move(m_previousPresent));
    SetSleepFunction(std::move(m_previous));
    installed = nullptr;
}

FakeClock *FakeClock::current()
{
    return installed;
}

int FakeClock::Presentations() const
{
    // Counts only Present steps. ClearSteps() therefore also starts this count again from 0.
    return int(std::count_if(
        m_steps.begin(), m_steps.end(), [](const Step &step) { return step.kind == Step::Kind::Present; }));
}
