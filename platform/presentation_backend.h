// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class QWindow;

// One window system's way of saying when the screen has shown a window's new picture: the X
// server's Present extension (presentation_x11), a Wayland compositor's frame callbacks
// (presentation_wayland). Presentation picks the one of the window system Qt runs on when it
// first needs it, and counts the refresh period where there is none.
class PresentationBackend
{
public:
    using Clock = std::chrono::steady_clock;

    // What the window system said of the refresh that showed the picture.
    struct Refresh {
        std::optional<std::uint64_t> counter; // the screen's refreshes so far, where it counts them
        std::chrono::microseconds time; // of the refresh, on the window system's own clock
    };

    virtual ~PresentationBackend() = default;

    // Before a pump handles events: the window is the one expected to send the next picture.
    virtual void Prepare(QWindow *window) { static_cast<void>(window); }
    // The window is about to send a new picture.
    virtual void Sent(QWindow *window) { static_cast<void>(window); }
    // Waits until the screen has shown the window's latest picture, and no longer than the
    // deadline, whatever the window system does meanwhile. Empty when it did not say by then.
    virtual std::optional<Refresh> WaitUntilShown(QWindow *window, Clock::time_point deadline) = 0;
};
