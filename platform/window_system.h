// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window system the program opens its window on, chosen as Qt chooses it, with two
// differences around the start of the application object:
// - where the user has not chosen one (QT_QPA_PLATFORM), X11 falls back to Wayland as Qt
//   already falls back from Wayland to X11;
// - where none can start, the program ends with one line on stderr and a failure status
//   instead of Qt's abort.
// PrepareWindowSystem() runs before the application object is made, WindowSystemStarted()
// right after; in between, Qt's messages are held back and then passed on.
void PrepareWindowSystem();
void WindowSystemStarted();

// The status the program ends with when no window system can start.
constexpr int NoWindowSystemStatus = 1;
