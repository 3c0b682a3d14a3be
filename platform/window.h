// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QSize;
class QWidget;

// Gives a top-level window a client area of a fixed size that the user cannot resize or
// maximise: a single fixed border with title, system menu, minimise and close buttons only.
void MakeFixedWindow(QWidget &window, const QSize &clientSize);

// Shows the window with its frame, as the window manager draws it, centred on the screen under
// the pointer (or the primary screen). Where the frame is not known before the window is
// mapped, the window moves to the centre once it is. On Wayland the window shows in a frame of
// the program's own (platform/window_frame_wayland.h), and the compositor places it.
void ShowCentred(QWidget &window);
