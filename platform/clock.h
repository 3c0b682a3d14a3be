// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

// The program's monotonic clock: milliseconds since some fixed moment, never going back. The
// sound player times its silences with it (the park, the retry after a failed open, an
// output that stopped asking for samples). It may be read from any thread.
long long NowMs();

// Tests swap the real clock for one whose time moves only when they say, so that they need
// not wait seconds for a park or a retry. An empty function restores the real one. Returns
// the function that was in place. Swap it only while nothing reads it: no audio device open.
using ClockFunction = std::function<long long()>;
ClockFunction SetClockFunction(ClockFunction clock);
