// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window_x11.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// How long a window manager that offers to tell a frame before mapping gets to answer. Openbox
// answers in well under a millisecond; one that never does costs this much once, at start.
constexpr std::chrono::milliseconds FrameExtentsWait { 200 };
constexpr std::chrono::microseconds FrameExtentsPoll { 200 };

// A little of X11 on the connection Qt opened, for the questions Qt does not ask for us.
class X11
{
public:
    explicit X11(xcb_connection_t *connection)
        : m_connection(connection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
    {
    }

    xcb_atom_t Atom(const char *name) const
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name);
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The 32-bit items of a property, empty when it is not set.
    std::vector<std::uint32_t> Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        const auto cookie = xcb_get_property(m_connection, 0, window, property, type, 0, 1024);
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32 || reply->type != type)
            return {};
        const auto *items = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        return { items, items + xcb_get_property_value_length(reply.get()) / 4 };
    }

    // A window manager that follows the desktop conventions is running: it names a window of
    // its own on the root, and that window names itself.
    bool HasWindowManager() const
    {
        const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
        const std::vector<std::uint32_t> onRoot = Property(m_root, check, XCB_ATOM_WINDOW);
        if (onRoot.size() != 1)
            return false;
        const std::vector<std::uint32_t> onItself = Property(onRoot[0], check, XCB_ATOM_WINDOW);
        return onItself.size() == 1 && onItself[0] == onRoot[0];
    }

    bool Supports(const char *name) const
    {
        const xcb_atom_t wanted = Atom(name);
        for (const std::uint32_t atom : Property(m_root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM)) {
            if (atom == wanted)
                return true;
        }
        return false;
    }

    // Asks the window manager for the frame it will put around window, before it is mapped,
    // and waits a moment for the answer in _NET_FRAME_EXTENTS.
    std::optional<QMargins> RequestFrameExtents(xcb_window_t window) const
    {
        const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
        xcb_client_message_event_t request {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&request));
        xcb_flush(m_connection);
        const auto deadline = std::chrono::steady_clock::now() + FrameExtentsWait;
        for (;;) {
            // Left, right, top, bottom.
            const std::vector<std::uint32_t> frame = Property(window, extents, XCB_ATOM_CARDINAL);
            if (frame.size() == 4)
                return QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            // The window system's own wait, at start-up only: not the game's time.
            std::this_thread::sleep_for(FrameExtentsPoll);
        }
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};
} // namespace

std::optional<QMargins> FrameBeforeMapping(QWidget &window)
{
    // Only Qt's X11 platform has window managers (the offscreen one may offer X11's native
    // interface without a connection).
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return QMargins();
    const X11 x(x11->connection());
    if (!x.HasWindowManager())
        return QMargins();
    if (!x.Supports("_NET_REQUEST_FRAME_EXTENTS"))
        return std::nullopt;
    return x.RequestFrameExtents(xcb_window_t(window.winId()));
}
