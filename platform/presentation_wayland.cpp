// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/presentation_wayland.h"

#include <QGuiApplication>
#include <QWindow>
// Qt's platform header: in Qt 6.4 no public interface hands out the Wayland display or a
// window's surface, which the frame request needs (only X11 has one, QX11Application). Such a
// header carries no promise from one Qt release to the next, so the program is built for one
// Qt, and its Debian package depends on that Qt's exact version (qt6-base-abi).
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <poll.h>

namespace
{
QPlatformNativeInterface *native()
{
    return QGuiApplication::platformNativeInterface();
}
} // namespace

std::unique_ptr<PresentationWayland> PresentationWayland::Connect()
{
    QPlatformNativeInterface *interface = native();
    auto *display
        = interface ? static_cast<wl_display *>(interface->nativeResourceForIntegration("wl_display"))
                    : nullptr;
    if (!display)
        return nullptr;
    wl_event_queue *queue = wl_display_create_queue(display);
    if (!queue)
        return nullptr;
    return std::unique_ptr<PresentationWayland>(new PresentationWayland(display, queue));
}

PresentationWayland::PresentationWayland(wl_display *display, wl_event_queue *queue)
    : m_display(display)
    , m_queue(queue)
{
}

PresentationWayland::~PresentationWayland()
{
    if (m_callback)
        wl_callback_destroy(m_callback);
    wl_event_queue_destroy(m_queue);
}

wl_surface *PresentationWayland::SurfaceOf(QWindow *window) const
{
    QPlatformNativeInterface *interface = native();
    if (!interface || !window || !window->handle())
        return nullptr;
    return static_cast<wl_surface *>(interface->nativeResourceForWindow("surface", window));
}

void PresentationWayland::Done(void *data, wl_callback *callback, unsigned int timeMs)
{
    auto *self = static_cast<PresentationWayland *>(data);
    wl_callback_destroy(callback);
    self->m_callback = nullptr;
    self->m_done = true;
    self->m_doneMs = timeMs;
}

void PresentationWayland::Prepare(QWindow *window)
{
    wl_surface *surface = SurfaceOf(window);
    if (!surface)
        return;
    wl_display_dispatch_queue_pending(m_display, m_queue);
    // A request that a commit took, or one on a surface that has gone, answers for no later
    // picture: its answer, if it still comes, goes nowhere.
    if (m_callback && (m_carried || m_surface != surface)) {
        wl_callback_destroy(m_callback);
        m_callback = nullptr;
    }
    if (m_callback)
        return;
    // Through a wrapper of Qt's surface, so that the answer comes on this queue from the start.
    auto *wrapper = static_cast<wl_surface *>(wl_proxy_create_wrapper(surface));
    if (!wrapper)
        return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
    m_callback = wl_surface_frame(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (!m_callback)
        return;
    static const wl_callback_listener listener = { &PresentationWayland::Done };
    wl_callback_add_listener(m_callback, &listener, this);
    m_surface = surface;
    m_carried = false;
    m_done = false;
}

void PresentationWayland::Sent(QWindow *window)
{
    if (m_callback && SurfaceOf(window) == m_surface)
        m_carried = true;
}

std::optional<PresentationBackend::Refresh> PresentationWayland::WaitUntilShown(
    QWindow *window, Clock::time_point deadline)
{
    if (!m_carried || SurfaceOf(window) != m_surface)
        return std::nullopt;
    // Qt's threads read the display too; this is libwayland's way for several readers to share it.
    while (!m_done) {
        if (wl_display_prepare_read_queue(m_display, m_queue) != 0) {
            if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
                return std::nullopt;
            continue;
        }
        wl_display_flush(m_display);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd { wl_display_get_fd(m_display), POLLIN, 0 };
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(m_display);
            if (Clock::now() >= deadline)
                return std::nullopt;
            continue;
        }
        if (wl_display_read_events(m_display) < 0)
            return std::nullopt;
        if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
            return std::nullopt;
    }
    // The compositor's clock counts milliseconds, and no refreshes.
    return Refresh { std::nullopt, std::chrono::milliseconds(m_doneMs) };
}
