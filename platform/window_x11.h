// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMargins>

#include <optional>

class QWidget;

// What an X11 window manager says of the frame it will put around a top-level window, asked on
// Qt's own connection before the window is mapped: no frame where no window manager runs (or
// on another platform than X11), the window manager's answer where it offers one
// (_NET_REQUEST_FRAME_EXTENTS), and unknown otherwise, when the frame shows only once the
// window is mapped. The window's native window must exist.
std::optional<QMargins> FrameBeforeMapping(QWidget &window);
