// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/fake_clock.h"

namespace
{
FakeClock *installed = nullptr;
}

FakeClock::FakeClock()
    : m_previous(SetSleepFunction([this](int ms) {
        m_sleeps.push_back(ms);
        m_now += ms;
        if (m_onSleep)
            m_onSleep(ms);
    }))
{
    installed = this;
}

FakeClock::~FakeClock()
{
    SetSleepFunction(std::move(m_previous));
    installed = nullptr;
}

FakeClock *FakeClock::current()
{
    return installed;
}
