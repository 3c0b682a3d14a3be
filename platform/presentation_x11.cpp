// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/presentation_x11.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/present.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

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
    // Qt's connection learns Present's request code now, in the time that the connection below
    // takes to be made, rather than by a round trip at the first request.
    xcb_prefetch_extension_data(qt, &xcb_present_id);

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
    const xcb_query_extension_reply_t *presentOnQt = xcb_get_extension_data(qt, &xcb_present_id);
    if (!version.p || !presentOnQt || !presentOnQt->present) {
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

void PresentationX11::Watch(std::uint32_t window)
{
    if (window == m_window && m_events)
        return;
    if (m_events) {
        xcb_unregister_for_special_event(m_connection, m_events);
        m_events = nullptr;
    }
    if (m_watchReply)
        xcb_discard_reply(m_connection, *m_watchReply);
    const std::uint32_t context = xcb_generate_id(m_connection);
    m_events = xcb_register_for_special_xge(m_connection, &xcb_present_id, context, nullptr);
    xcb_present_select_input(m_connection, context, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    // The server answers this request once it has taken the one before it: from then on it
    // tells this connection of the window's refreshes, whoever asks for them.
    m_watchReply = xcb_get_input_focus(m_connection).sequence;
    xcb_flush(m_connection);
    m_window = window;
}

bool PresentationX11::Watching(Clock::time_point deadline)
{
    while (m_watchReply) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        if (xcb_poll_for_reply(m_connection, *m_watchReply, &reply, &error)) {
            std::free(reply);
            std::free(error);
            m_watchReply.reset();
        } else if (!WaitForInput(deadline)) {
            return false;
        }
    }
    return m_events != nullptr;
}

bool PresentationX11::WaitForInput(Clock::time_point deadline) const
{
    if (xcb_connection_has_error(m_connection))
        return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    pollfd fd { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
    poll(&fd, 1, static_cast<int>(left.count()));
    return true;
}

std::optional<PresentationBackend::Refresh> PresentationX11::WaitUntilShown(
    QWindow *window, Clock::time_point deadline)
{
    if (xcb_connection_has_error(m_qt) || xcb_connection_has_error(m_connection))
        return std::nullopt;
    // Asked for the refresh before the server watches the window for this connection, the
    // answer would go to no one: a new window's first wait may end at its deadline for that.
    Watch(static_cast<std::uint32_t>(window->winId()));
    if (!Watching(deadline))
        return std::nullopt;

    // The request goes on Qt's connection, behind the picture: the server takes one connection's
    // requests in their order, so it has drawn the picture before it looks for the refresh, and
    // nothing here waits for the server on Qt's connection, which no deadline could bound. The
    // server tells every client that watches the window, this one's own connection among them.
    // Target 0 with divisor 1 and remainder 0: the refresh after the current one.
    const std::uint32_t serial = ++m_serial;
    const xcb_void_cookie_t request = xcb_present_notify_msc_checked(m_qt, m_window, serial, 0, 1, 0);
    // Its error, for a window that has just gone, is dropped here and never reaches Qt's log.
    xcb_discard_reply(m_qt, request.sequence);
    xcb_flush(m_qt);

    do {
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
    } while (WaitForInput(deadline));
    return std::nullopt;
}
