// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QWindow;

// The program's only two ways of letting time pass. Nothing else in it pumps or sleeps.

// Handles every window event pending right now, repaints included; handlers may run nested.
// When the events sent a new picture of a window to the display, it returns once the display
// has shown that picture (at its next refresh), so that whatever is drawn next cannot replace
// it unseen. When they sent none, it returns as soon as they are handled.
void PumpEvents();

// Blocks the thread for ms milliseconds without handling any event. With a screen reader
// listening, it answers the reader's questions meanwhile, and nothing else.
void Sleep(int ms);

// Tests swap the real sleep for one that records or skips the pause. An empty function
// restores the real one. Returns the function that was in place.
using SleepFunction = std::function<void(int ms)>;
SleepFunction SetSleepFunction(SleepFunction sleep);

// Likewise the wait inside PumpEvents() for the display to show a window's new picture; it is
// called only when the pump has sent one.
using PresentFunction = std::function<void(QWindow *window)>;
PresentFunction SetPresentFunction(PresentFunction present);
