// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

// The program's only two ways of letting time pass. Nothing else in it pumps or sleeps.

// Handles every window event pending right now, repaints included; handlers may run nested.
void PumpEvents();

// Blocks the thread for ms milliseconds without handling any event.
void Sleep(int ms);

// Tests swap the real sleep for one that records or skips the pause. An empty function
// restores the real one. Returns the function that was in place.
using SleepFunction = std::function<void(int ms)>;
SleepFunction SetSleepFunction(SleepFunction sleep);
