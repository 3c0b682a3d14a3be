// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/presentation_x11.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/present.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <poll.h>

namespace
{
template <typename T> struct Freed {
    T *p;
    ~Freed() { std::free(p); }
};
} // namespace

std::unique_ptr<PresentationX11> PresentationX11::Connect()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *qt = x11 ? x11->connection() : nullptr;
    if (!qt)
        return nullptr;
    // A connection of its own, so that waiting on it takes nothing from Qt's, which a thread of
    // Qt's reads; the same display as Qt's, named by DISPLAY (the program takes no -display).
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_query_extension_reply_t *present = xcb_get_extension_data(connection, &xcb_present_id);
    Freed<xcb_present_query_version_reply_t> version { present && present->present
            ? xcb_present_query_version_reply(
                connection, xcb_present_query_version(connection, 1, 0), nullptr)
            : nullptr };
    if (!version.p) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<PresentationX11>(new PresentationX11(qt, connection));
}

PresentationX11::PresentationX11(xcb_connection_t *qt, xcb_connection_t *own)
    : m_qt(qt)
    , m_connection(own)
{
}

PresentationX11::~PresentationX11()
{
    if (m_events)
        xcb_unregister_for_special_event(m_connection, m_events);
    xcb_disconnect(m_connection);
}

bool PresentationX11::Watch(std::uint32_t window)
{
    if (window == m_window && m_events)
        return true;
    if (m_events) {
        xcb_unregister_for_special_event(m_connection, m_events);
        m_events = nullptr;
    }
    const std::uint32_t context = xcb_generate_id(m_connection);
    m_events = xcb_register_for_special_xge(m_connection, &xcb_present_id, context, nullptr);
    xcb_present_select_input(m_connection, context, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    xcb_flush(m_connection);
    m_window = window;
    return m_events != nullptr;
}

std::optional<PresentationBackend::Refresh> PresentationX11::WaitUntilShown(
    QWindow *window, Clock::time_point deadline)
{
    if (xcb_connection_has_error(m_qt) || xcb_connection_has_error(m_connection))
        return std::nullopt;
    if (!Watch(static_cast<std::uint32_t>(window->winId())))
        return std::nullopt;

    // Requests on two connections meet in the server in no set order. A round trip on Qt's
    // connection makes sure the server has drawn the picture before it is asked for the next
    // refresh on this one.
    std::free(xcb_get_input_focus_reply(m_qt, xcb_get_input_focus(m_qt), nullptr));

    // Target 0 with divisor 1 and remainder 0: the refresh after the current one.
    const std::uint32_t serial = ++m_serial;
    xcb_present_notify_msc(m_connection, m_window, serial, 0, 1, 0);
    xcb_flush(m_connection);

    for (;;) {
        // Reads whatever has come, which puts Present's events in their own queue; anything
        // else on this connection (an error for a window that has gone) is dropped.
        while (xcb_generic_event_t *other = xcb_poll_for_event(m_connection))
            std::free(other);
        while (xcb_generic_event_t *event = xcb_poll_for_special_event(m_connection, m_events)) {
            const auto *complete = reinterpret_cast<const xcb_present_complete_notify_event_t *>(event);
            // A notice for an earlier request that timed out is late, not ours.
            const bool ours = complete->event_type == XCB_PRESENT_COMPLETE_NOTIFY
                && complete->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && complete->serial == serial;
            const Refresh refresh { complete->msc, std::chrono::microseconds(complete->ust) };
            std::free(event);
            if (ours)
                return refresh;
        }
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd fd { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}
