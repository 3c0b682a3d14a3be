// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

class QMargins;
class QPoint;
class QRect;
class QSize;
class QWidget;

// Gives a top-level window a client area of a fixed size that the user cannot resize or
// maximise: a single fixed border with title, system menu, minimise and close buttons only.
void MakeFixedWindow(QWidget &window, const QSize &clientSize);

// Shows the window with its frame, as the window manager draws it, centred on the screen under
// the pointer (or the primary screen). Where the frame is not known before the window is
// mapped, the window moves to the centre once it is, if that is soon after it shows (later,
// the player may have moved it). On Wayland the window shows in a frame of the program's own
// (platform/window_frame_wayland.h), and the compositor places it.
void ShowCentred(QWidget &window);

// Where the client area of a window of clientSize goes so that its frame, of the given margins,
// is centred in area; nowhere when the margins cannot be a frame's: all zero (no frame yet), or
// with a negative side, as Qt reports right after mapping where the window manager holds the
// window in a frame it has not sized yet (KWin: 0, 0, -360, -402, a frame of 1 x 1).
std::optional<QPoint> CentredInFrame(const QMargins &margins, const QRect &area, const QSize &clientSize);
