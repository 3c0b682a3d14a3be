// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QWindow;

// The game's two ways of letting time pass: its rules and its drawing pump and pause through
// these alone. (The window's placement, once at start-up, waits briefly for the window
// manager's answer about the frame on its own: platform/window.cpp.)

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
