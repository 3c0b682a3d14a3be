// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/clock.h"

#include <chrono>
#include <utility>

namespace
{
ClockFunction &injectedClock()
{
    // Empty until SetClockFunction gives it a function; a function-local static, so it exists
    // before its first use.
    static ClockFunction clock;
    return clock;
}
} // namespace

long long NowMs()
{
    if (const ClockFunction &clock = injectedClock())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ClockFunction SetClockFunction(ClockFunction clock)
{
    // std::exchange hands back the previous function, so a test can restore it.
    return std::exchange(injectedClock(), std::move(clock));
}
