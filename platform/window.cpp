// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window.h"

#include "platform/window_frame_wayland.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// How long a window manager that offers to tell a frame before mapping gets to answer. Openbox
// answers in well under a millisecond; one that never does costs this much once, at start.
constexpr std::chrono::milliseconds FrameExtentsWait { 200 };
constexpr std::chrono::microseconds FrameExtentsPoll { 200 };
// How long after the window first shows a frame that the window manager tells only then may
// still move it to the centre: KWin takes some 20 ms. Later, the window may be in the
// player's hands, and a move the player's drag.
constexpr std::chrono::milliseconds FrameArrivalWait { 1000 };

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen the window opens on: the one under the pointer, else the primary one.
QScreen *targetScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Where the client area of a window of clientSize goes so that its frame, of the given
// thickness, is centred in area.
QPoint centredClientOrigin(const QRect &area, const QSize &clientSize, const QMargins &frame)
{
    const QSize frameSize = clientSize.grownBy(frame);
    const QPoint frameOrigin(area.x() + (area.width() - frameSize.width()) / 2,
        area.y() + (area.height() - frameSize.height()) / 2);
    return frameOrigin + QPoint(frame.left(), frame.top());
}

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

// The frame that will surround the window once mapped: nothing without a window manager, the
// window manager's answer where it gives one before mapping, and unknown otherwise.
std::optional<QMargins> frameBeforeMapping(QWidget &window)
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

// Centres the window with its frame once the frame is known, where the window manager would
// not tell it before mapping: at the first exposure or move that finds the window in a frame
// (before it is painted there). A frame that comes later than FrameArrivalWait after the
// window first showed finds the window in the player's hands: it stays where it is.
class CentreOnceFramed : public QObject
{
public:
    CentreOnceFramed(QWidget &window, QScreen *screen)
        : QObject(&window)
        , m_window(window)
        , m_screen(screen)
    {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Expose && event->type() != QEvent::Move)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (event->type() == QEvent::Expose && !m_shownAt)
            m_shownAt = now;
        const bool late = m_shownAt && now - *m_shownAt > FrameArrivalWait;
        QWindow &handle = *m_window.windowHandle();
        const std::optional<QPoint> origin = late
            ? std::nullopt
            : CentredInFrame(handle.frameMargins(), m_screen->availableGeometry(), m_window.size());
        if (!origin && !late)
            return false;
        handle.removeEventFilter(this);
        deleteLater();
        if (origin && *origin != handle.position())
            m_window.setGeometry(QRect(*origin, m_window.size()));
        return false;
    }

private:
    QWidget &m_window;
    QScreen *m_screen;
    std::optional<std::chrono::steady_clock::time_point> m_shownAt; // first exposed
};
} // namespace

std::optional<QPoint> CentredInFrame(const QMargins &margins, const QRect &area, const QSize &clientSize)
{
    // A frame holds the client: no side negative. None at all is no frame yet.
    const bool frame = !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
        && margins.bottom() >= 0;
    if (!frame)
        return std::nullopt;
    return centredClientOrigin(area, clientSize, margins);
}

void MakeFixedWindow(QWidget &window, const QSize &clientSize)
{
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(clientSize);
}

void ShowCentred(QWidget &window)
{
    // On Wayland the window shows in a frame of the program's own, and the compositor places
    // it: a client cannot.
    if (onWayland()) {
        (new WindowFrame(window))->show();
        return;
    }
    if (QScreen *screen = targetScreen()) {
        // The native window, before the frame's questions and the wait for the frame use it:
        // mapping it comes only with show().
        window.winId();
        const std::optional<QMargins> frame = frameBeforeMapping(window);
        const QPoint origin
            = centredClientOrigin(screen->availableGeometry(), window.size(), frame.value_or(QMargins()));
        // The client area's position: the window manager puts the frame around it.
        window.setGeometry(QRect(origin, window.size()));
        if (!frame)
            new CentreOnceFramed(window, screen);
    }
    window.show();
}
