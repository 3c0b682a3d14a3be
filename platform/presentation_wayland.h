// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/presentation_backend.h"

#include <memory>

struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_surface;

// When a Wayland compositor has shown a surface's new picture: the frame callback that the
// commit carrying the picture asks for. The callback is asked for before the picture is drawn
// (Prepare), Qt's commit of the picture carries it, and its event comes on a queue of the
// program's own, so that waiting for it handles none of Qt's events.
class PresentationWayland : public PresentationBackend
{
public:
    // Null when Qt is not on Wayland, or the program was built without it.
    static std::unique_ptr<PresentationWayland> Connect();
    ~PresentationWayland() override;
    PresentationWayland(const PresentationWayland &) = delete;
    PresentationWayland &operator=(const PresentationWayland &) = delete;

    // Before events are handled: the window's next commit is to carry a frame request.
    void Prepare(QWindow *window) override;
    // The window is about to send a new picture, with the request.
    void Sent(QWindow *window) override;
    // Waits for the compositor to call back. Empty when it did not by the deadline, or no
    // request went with the picture.
    std::optional<Refresh> WaitUntilShown(QWindow *window, Clock::time_point deadline) override;

private:
    PresentationWayland(wl_display *display, wl_event_queue *queue);
    static void Done(void *data, wl_callback *callback, unsigned int time);
    wl_surface *SurfaceOf(QWindow *window) const;

    wl_display *m_display;
    wl_event_queue *m_queue;
    wl_callback *m_callback = nullptr; // the request not yet answered
    wl_surface *m_surface = nullptr; // that it is on
    bool m_carried = false; // a commit has taken it
    bool m_done = false; // the compositor has answered it
    unsigned int m_doneMs = 0; // when the compositor showed the picture, by its own clock
};
