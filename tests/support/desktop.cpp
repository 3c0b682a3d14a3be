// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <iterator>

namespace
{
constexpr int PollMs = 20;
// Longer than the program goes on centring its window after the frame first shows (a second).
constexpr int PlacementSettleMs = 1500;
constexpr int ActiveTimeoutMs = 5000;
constexpr unsigned long AnyType = 0; // Xlib's AnyPropertyType

// A compositor's output: smaller than the X screen, so that the pointer can leave it and come
// back.
constexpr QSize WaylandOutput { 1000, 740 };
const QPoint OutsideOutput { 1012, 20 };
const QString AppId = QStringLiteral("io.github.parvex.Parvex");

// On Wayland the program draws its frame itself (as Qt 6.4 would, in the same places): the title
// bar 30 pixels above the client area, a border of 3 at the other sides.
constexpr QMargins WaylandFrame { 3, 30, 3, 3 };
// Where the pointer rests after a click on weston: the client area's top right corner, the
// arrow pointing into the border, clear of the tiles, the labels and the title bar.
constexpr QPoint PointerRest { 358, 2 };

// Openbox's default theme: the close button is the last of the bar, 12 pixels from the frame's
// right edge, in the middle of the bar's height.
constexpr int OpenboxCloseFromRight = 12;
constexpr int RaiseTimeoutMs = 1000;
constexpr long PagerSource = 2; // a request's source: a pager or taskbar, which window managers obey

// Margins that are a frame's: none negative, some not zero (openbox's, KWin's once sized).
bool isFrame(const std::optional<QMargins> &margins)
{
    return margins && !margins->isNull() && margins->left() >= 0 && margins->top() >= 0
        && margins->right() >= 0 && margins->bottom() >= 0;
}

// The dealt board in the client area, as 0xRRGGBB: the tiles' centres blue, their rims dark
// blue, their corners, the gaps and the window's bottom left black.
constexpr quint32 Blue = 0x0000FF;
constexpr quint32 DarkBlue = 0x0000C0;
constexpr quint32 Black = 0x000000;
constexpr QSize ClientSize { 361, 403 };
QPoint tileOrigin(int index)
{
    return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) };
}
} // namespace

namespace
{
struct Named {
    const char *name;
    Desktop::KindOf kind;
};
constexpr Named Desktops[] = { { "bare", Desktop::KindOf::Bare }, { "openbox", Desktop::KindOf::Openbox },
    { "mutter", Desktop::KindOf::Mutter }, { "kwin", Desktop::KindOf::KWin }, { "i3", Desktop::KindOf::I3 },
    { "xfwm4", Desktop::KindOf::Xfwm4 }, { "weston", Desktop::KindOf::Weston },
    { "mutter_wayland", Desktop::KindOf::MutterWayland }, { "kwin_wayland", Desktop::KindOf::KWinWayland },
    { "sway", Desktop::KindOf::Sway } };
} // namespace

QString Desktop::Name() const
{
    for (const Named &desktop : Desktops) {
        if (desktop.kind == m_kind)
            return QString::fromLatin1(desktop.name);
    }
    return QString();
}

bool Desktop::Start()
{
    const QString name = qEnvironmentVariable("PARVEX_TEST_DESKTOP", QStringLiteral("bare"));
    const Named *named = std::find_if(std::begin(Desktops), std::end(Desktops),
        [&](const Named &desktop) { return name == QLatin1String(desktop.name); });
    if (named == std::end(Desktops)) {
        m_error = QStringLiteral("PARVEX_TEST_DESKTOP names no desktop: ") + name;
        return false;
    }
    m_kind = named->kind;
    if (!m_x.Start()) {
        m_error = m_x.Error();
        return false;
    }
    using WM = WindowManagerSession::Which;
    using Nested = CompositorSession::Which;
    const auto manage = [&](WM which) {
        m_windowManager = std::make_unique<WindowManagerSession>();
        if (m_windowManager->Start(m_x, which))
            return true;
        m_error = m_windowManager->Error();
        return false;
    };
    const auto compose = [&](Nested which) {
        m_nested = std::make_unique<CompositorSession>();
        m_compositor = m_nested.get();
        if (m_nested->Start(m_x, which, WaylandOutput))
            return true;
        m_error = m_nested->Error();
        return false;
    };
    switch (m_kind) {
    case KindOf::Bare:
        return true;
    case KindOf::Openbox:
        return manage(WM::Openbox);
    case KindOf::Mutter:
        return manage(WM::Mutter);
    case KindOf::KWin:
        return manage(WM::KWin);
    case KindOf::I3:
        return manage(WM::I3);
    case KindOf::Xfwm4:
        return manage(WM::Xfwm4);
    case KindOf::Weston:
        m_weston = std::make_unique<WestonSession>();
        m_compositor = m_weston.get();
        if (m_weston->StartOnX11(m_x, WaylandOutput))
            return true;
        m_error = m_weston->Error();
        return false;
    case KindOf::MutterWayland:
        return compose(Nested::Mutter);
    case KindOf::KWinWayland:
        return compose(Nested::KWin);
    case KindOf::Sway:
        return compose(Nested::Sway);
    }
    return false;
}

QProcessEnvironment Desktop::ProgramEnvironment() const
{
    return m_compositor ? m_compositor->ClientEnvironment() : m_x.ProgramEnvironment();
}

const Desktop::WaylandWindow *Desktop::waylandWindow(WindowId window) const
{
    if (window == 0 || window > m_waylandWindows.size())
        return nullptr;
    return &m_waylandWindows[window - 1];
}

// The client area's origin on weston's output, where the dealt board shows and no known
// window is.
std::optional<QPoint> Desktop::findBoard(const QImage &output, WindowId except) const
{
    const auto at = [&](QPoint point) {
        if (!output.rect().contains(point))
            return quint32(0xFFFFFFFF);
        return quint32(output.pixel(point) & 0xFFFFFF);
    };
    for (int y = 0; y + ClientSize.height() <= output.height(); ++y) {
        for (int x = 0; x + ClientSize.width() <= output.width(); ++x) {
            const QPoint origin(x, y);
            bool board = at(origin + QPoint(5, 398)) == Black;
            for (const int tile : { 0, 5, 30, 35 }) {
                if (!board)
                    break;
                const QPoint corner = origin + tileOrigin(tile);
                // The disk's rim begins in the tile's first column and second row.
                board = at(corner + QPoint(25, 25)) == Blue && at(corner) == Black
                    && at(corner + QPoint(-1, 24)) == Black && at(corner + QPoint(0, 24)) == DarkBlue
                    && at(corner + QPoint(25, 0)) == Black && at(corner + QPoint(25, 1)) == DarkBlue;
            }
            if (!board)
                continue;
            bool known = false;
            for (std::size_t i = 0; i < m_waylandWindows.size(); ++i)
                // Weston places windows at random and fades a closed one out; the others put a new
                // window where the last one was, and take a closed one away at once.
                known = known
                    || (i + 1 != except && m_waylandWindows[i].origin == origin
                        && (m_weston || ::kill(pid_t(m_waylandWindows[i].pid), 0) == 0));
            if (!known)
                return origin;
        }
    }
    return std::nullopt;
}

std::optional<Desktop::WindowId> Desktop::WaitForWindowOf(QProcess &process, int timeoutMs)
{
    if (!m_compositor) {
        const std::optional<X11Session::WindowId> window = m_x.WaitForWindowOf(process, timeoutMs);
        if (!window)
            return std::nullopt;
        // Under a window manager the window maps in its frame; the frame is drawn once the
        // window manager has sized it around the window.
        if (m_windowManager) {
            const QDeadlineTimer deadline(timeoutMs);
            while (!isFrame(FrameExtents(*window)) && !deadline.hasExpired())
                QThread::msleep(PollMs);
            // Where the window manager tells the frame only once it shows (KWin, i3), the
            // program then moves its window to the centre: a click aimed before that lands
            // where the window was. Wait until the frame is centred, or the window has held
            // still for longer than the program would still move it.
            const QSize screen = m_x.ScreenSize();
            const auto centred = [&] {
                const std::optional<QMargins> frame = FrameExtents(*window);
                if (!isFrame(frame))
                    return false;
                const QRect framed = QRect(Origin(*window), ClientSize).marginsAdded(*frame);
                return std::abs(framed.x() - (screen.width() - framed.width()) / 2) <= 1
                    && std::abs(framed.y() - (screen.height() - framed.height()) / 2) <= 1;
            };
            QPoint at = Origin(*window);
            QDeadlineTimer still(PlacementSettleMs);
            while (!centred() && !still.hasExpired() && !deadline.hasExpired()) {
                QThread::msleep(PollMs);
                if (Origin(*window) != at) {
                    at = Origin(*window);
                    still.setRemainingTime(PlacementSettleMs);
                }
            }
        }
        return window;
    }
    // On Wayland: the program's connection names itself with the desktop entry's id, then its
    // board shows somewhere on the output, the pointer drawn clear of it.
    if (m_nested)
        MovePointerAway();
    const QDeadlineTimer deadline(timeoutMs);
    std::optional<WaylandCompositor::Client> client;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        if (!client)
            client = m_compositor->ClientNamed(AppId, m_claimed);
        if (client) {
            const QImage output = m_x.Grab(m_compositor->OutputWindow(), QRect(QPoint(0, 0), WaylandOutput));
            if (const std::optional<QPoint> origin = output.isNull() ? std::nullopt : findBoard(output)) {
                m_claimed = client->named + 1;
                m_waylandWindows.push_back({ client->address, client->from, *origin, process.processId() });
                return WindowId(m_waylandWindows.size());
            }
        }
        QThread::msleep(PollMs);
        QCoreApplication::processEvents(); // lets QProcess notice a program that ended
    }
    return std::nullopt;
}

bool Desktop::Relocate(WindowId window)
{
    if (!waylandWindow(window))
        return true;
    // Found at the same place twice, a moment apart: the compositor has done moving it.
    constexpr int RelocateTimeoutMs = 10000;
    constexpr int SettleMs = 300;
    const QDeadlineTimer deadline(RelocateTimeoutMs);
    QPoint last(-1, -1); // on no output
    while (!deadline.hasExpired()) {
        const QImage output = m_x.Grab(m_compositor->OutputWindow(), QRect(QPoint(0, 0), WaylandOutput));
        const QPoint origin
            = output.isNull() ? QPoint(-1, -1) : findBoard(output, window).value_or(QPoint(-1, -1));
        if (origin.x() >= 0 && origin == last) {
            m_waylandWindows[window - 1].origin = origin;
            return true;
        }
        last = origin;
        QThread::msleep(SettleMs);
    }
    return false;
}

QPoint Desktop::Origin(WindowId window) const
{
    if (const WaylandWindow *wayland = waylandWindow(window))
        return m_x.Origin(m_compositor->OutputWindow()) + wayland->origin;
    return m_x.Origin(window);
}

std::optional<QMargins> Desktop::FrameExtents(WindowId window) const
{
    if (m_compositor)
        return std::nullopt;
    if (!m_windowManager)
        return QMargins();
    const std::vector<unsigned long> extents = m_x.Cardinals(window, "_NET_FRAME_EXTENTS"); // l, r, t, b
    if (extents.size() == 4)
        return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
    if (m_kind != KindOf::I3)
        return std::nullopt;
    // i3 reports none: its frame is the window it puts the client in, a child of the root.
    Display *display = m_x.Connection();
    Window frame = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, frame, &root, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (frame == window || !XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth))
        return std::nullopt;
    const QRect outer(x, y, int(width + 2 * border), int(height + 2 * border));
    const QRect client(m_x.Origin(window), ClientSize);
    return QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
        outer.bottom() - client.bottom());
}

QRect Desktop::TitleBar(WindowId window) const
{
    const QPoint origin = Origin(window);
    if (m_compositor) {
        return QRect(origin - QPoint(WaylandFrame.left(), WaylandFrame.top()),
            QSize(ClientSize.width() + WaylandFrame.left() + WaylandFrame.right(), WaylandFrame.top()));
    }
    const std::optional<QMargins> frame = FrameExtents(window);
    if (!frame || frame->top() == 0)
        return QRect();
    return QRect(origin - QPoint(frame->left(), frame->top()),
        QSize(ClientSize.width() + frame->left() + frame->right(), frame->top()));
}

QImage Desktop::Grab(WindowId window, QRect area) const
{
    if (const WaylandWindow *wayland = waylandWindow(window))
        return m_x.Grab(m_compositor->OutputWindow(), area.translated(wayland->origin));
    return m_x.Grab(window, area);
}

quint32 Desktop::Pixel(WindowId window, QPoint at) const
{
    const QImage image = Grab(window, QRect(at, QSize(1, 1)));
    return image.isNull() ? 0 : quint32(image.pixel(0, 0) & 0xFFFFFF);
}

QImage Desktop::GrabScreen(QRect area) const
{
    // What a compositor shows is in its output window, which the root does not always show
    // (sway's, presented to the X server as pictures of its own).
    if (m_compositor) {
        const QRect output(m_x.Origin(m_compositor->OutputWindow()), WaylandOutput);
        if (output.contains(area))
            return m_x.Grab(m_compositor->OutputWindow(), area.translated(-output.topLeft()));
    }
    return m_x.Grab(m_x.Root(), area);
}

// Weston's X11 back end moves its pointer by the differences between X pointer events and puts
// it exactly where the X pointer is only when it enters the output window; entering alone moves
// nothing under it. So: leave, enter a pixel away, and move onto the point (on every
// compositor: the way in costs little).
bool Desktop::aim(QPoint onScreen) const
{
    if (m_compositor
        && (!m_x.MovePointer(m_x.Origin(m_compositor->OutputWindow()) + OutsideOutput)
            || !m_x.MovePointer(onScreen + QPoint(1, 0))))
        return false;
    return m_x.MovePointer(onScreen);
}

bool Desktop::ClickOnScreen(QPoint at) const
{
    return aim(at) && m_x.ClickOnScreen(at);
}

bool Desktop::Click(WindowId window, QPoint at, unsigned int button) const
{
    const QPoint onScreen = Origin(window) + at;
    if (!aim(onScreen) || !m_x.ClickOnScreen(onScreen, button))
        return false;
    // A compositor may draw the pointer into what its output shows: it rests where it covers
    // no tile.
    if (m_compositor)
        return m_x.MovePointer(Origin(window) + PointerRest);
    return true;
}

bool Desktop::MoveTo(WindowId window, QPoint at) const
{
    return aim(Origin(window) + at);
}

// The screen's bottom right corner, or the output's on Wayland: clear of a window centred on the
// screen, and of one a compositor places.
bool Desktop::MovePointerAway() const
{
    // A compositor may go on drawing its pointer where it left its output (mutter's, KWin's, sway's):
    // its own corner. Weston's pointer leaves its output.
    if (m_nested)
        return aim(m_x.Origin(m_compositor->OutputWindow())
            + QPoint(WaylandOutput.width() - 1, WaylandOutput.height() - 1));
    const QSize screen = m_x.ScreenSize();
    return m_x.MovePointer(QPoint(screen.width() - 1, screen.height() - 1));
}

bool Desktop::Focus(WindowId window) const
{
    if (m_kind == KindOf::Bare)
        return m_x.Focus(window);
    Raise(window);
    if (!m_compositor)
        return true;
    // A compositor gives its keyboard to the window whose title bar is clicked; the X server
    // gives its own to the compositor's output, as a window manager would to the window chosen.
    return m_x.Focus(m_compositor->OutputWindow());
}

bool Desktop::Key(const char *keysymName, bool control) const
{
    return m_x.Key(keysymName, control);
}

QString Desktop::WaylandClient(WindowId window) const
{
    const WaylandWindow *wayland = waylandWindow(window);
    return wayland ? wayland->client : QString();
}

std::size_t Desktop::WaylandFrom(WindowId window) const
{
    const WaylandWindow *wayland = waylandWindow(window);
    return wayland ? wayland->from : 0;
}

QString Desktop::Title(WindowId window) const
{
    if (const WaylandWindow *wayland = waylandWindow(window))
        return m_compositor->Title(wayland->client, wayland->from);
    return m_x.Title(window);
}

bool Desktop::CloseFromTitleBar(WindowId window) const
{
    if (m_compositor)
        return ClickOnScreen(Origin(window) + WaylandButton(0));
    if (m_kind == KindOf::Bare)
        return m_x.RequestClose(window);
    if (m_kind == KindOf::Openbox) {
        const QRect bar = TitleBar(window);
        return !bar.isEmpty()
            && ClickOnScreen(QPoint(bar.right() + 1 - OpenboxCloseFromRight, bar.center().y()));
    }
    return askWindowManager(window, "_NET_CLOSE_WINDOW", { CurrentTime, PagerSource });
}

bool Desktop::WaitUntilGone(WindowId window, int timeoutMs) const
{
    if (m_compositor)
        return true; // a compositor takes a window away as its client goes
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_x.Connection(), window, &attributes)
            || attributes.map_state != IsViewable)
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(PollMs);
    }
    return true;
}

void Desktop::Raise(WindowId window) const
{
    if (m_kind == KindOf::Bare) {
        m_x.Raise(window);
        return;
    }
    if (m_compositor) {
        // A compositor raises the window whose title bar is clicked.
        ClickOnScreen(TitleBar(window).center());
        return;
    }
    // A window manager decides the stacking: ask it to activate the window, as a pager does.
    // One that keeps the window below (xfwm4, which guards the focus) raises it at a click on
    // its title bar.
    const auto onTop = [&] {
        const QDeadlineTimer deadline(RaiseTimeoutMs);
        for (;;) {
            const std::vector<unsigned long> stacking
                = m_x.LongProperty(m_x.Root(), "_NET_CLIENT_LIST_STACKING", AnyType);
            if (!stacking.empty() && stacking.back() == window)
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(PollMs);
        }
    };
    askWindowManager(window, "_NET_ACTIVE_WINDOW", { PagerSource, CurrentTime });
    if (!onTop() && !TitleBar(window).isEmpty()) {
        ClickOnScreen(TitleBar(window).center());
        onTop();
    }
    // The focus follows a moment later: a click on the window meanwhile can be lost to its change.
    const QDeadlineTimer deadline(ActiveTimeoutMs);
    while (
        m_x.LongProperty(m_x.Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW) != std::vector<unsigned long> { window }
        && !deadline.hasExpired())
        QThread::msleep(PollMs);
}

// A request about the window to the window manager, as a pager or taskbar sends it.
bool Desktop::askWindowManager(WindowId window, const char *request, std::initializer_list<long> data) const
{
    Display *display = m_x.Connection();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, request, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
        SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return sent;
}
