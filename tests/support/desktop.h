// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/compositor_session.h"
#include "support/weston_session.h"
#include "support/window_manager_session.h"
#include "support/x11_session.h"

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// The desktop a real-window test runs the built program on, all of it the test's own and ended
// with it: an X server (Xvfb) alone, the same with a window manager, or a Wayland compositor
// (its output a window of that X server, the program on Qt's Wayland platform in a frame of
// its own). The environment variable PARVEX_TEST_DESKTOP names it: bare (the default); the
// window managers openbox, mutter (GNOME's), kwin (KDE's kwin_x11), i3 and xfwm4 (Xfce's);
// the compositors weston, mutter_wayland, kwin_wayland and sway. The same test code runs on
// each; the few checks that mean something on some desktops only ask Kind() or its families.
//
// A program's window is read and driven through its client area: pictures of what the screen
// shows there, and real pointer input (XTEST) at its points.
class Desktop
{
public:
    enum class KindOf { Bare, Openbox, Mutter, KWin, I3, Xfwm4, Weston, MutterWayland, KWinWayland, Sway };
    using WindowId = unsigned long; // an X window; on Wayland, a number of the desktop's own

    Desktop() = default;
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the desktop named by PARVEX_TEST_DESKTOP; on failure Error() says why.
    bool Start();
    QString Error() const { return m_error; }
    KindOf Kind() const { return m_kind; }
    QString Name() const;
    // The program on Qt's Wayland platform, its window in a frame of its own, placed by the
    // compositor.
    bool IsWayland() const { return m_compositor != nullptr; }
    // An X11 window manager frames the program's window.
    bool HasWindowManager() const { return m_windowManager != nullptr; }
    X11Session &X() { return m_x; }
    const X11Session &X() const { return m_x; }
    WestonSession *Weston() const { return m_weston.get(); }
    WaylandCompositor *Compositor() const { return m_compositor; }

    // The environment for a program on this desktop, SDL audio on its dummy driver.
    QProcessEnvironment ProgramEnvironment() const;

    // Waits until the process shows its window with the dealt board, ends, or the time is up.
    std::optional<WindowId> WaitForWindowOf(QProcess &process, int timeoutMs);

    // On Wayland, finds the window again where the compositor has moved it; its board must be
    // as dealt. Elsewhere the window system knows where it is.
    bool Relocate(WindowId window);

    // The client area's top left on the screen.
    QPoint Origin(WindowId window) const;
    // The title bar the window manager or the platform draws, on the screen; empty where there
    // is none (a bare X server).
    QRect TitleBar(WindowId window) const;
    // The frame around the client area as the window manager reports it (left, top, right,
    // bottom), or as its windows show it where it reports none (i3); zero without a window
    // manager. A Wayland compositor reports none: unknown there.
    std::optional<QMargins> FrameExtents(WindowId window) const;

    // Pixels of the client area as the screen shows them, as 0xRRGGBB; null when unreadable.
    QImage Grab(WindowId window, QRect area) const;
    quint32 Pixel(WindowId window, QPoint at) const;
    QImage GrabScreen(QRect area) const;

    // Real pointer input at a point of the client area. On Wayland, where the output's pictures
    // may show the pointer, it rests after a click in the client area's top right corner.
    bool Click(WindowId window, QPoint at, unsigned int button = 1) const;
    bool MoveTo(WindowId window, QPoint at) const;
    // A real click wherever on the screen (a title bar's button).
    bool ClickOnScreen(QPoint at) const;
    // Moves the pointer where it shows over no window a program opens: out of the way of a test
    // that plays with the keyboard alone.
    bool MovePointerAway() const;

    // Gives the window the keyboard as a user would by choosing it, with no touch of its client
    // area: on a bare X server as a window manager does, under a window manager by asking it
    // (as a pager does), on Wayland by a click on the title bar.
    bool Focus(WindowId window) const;
    // A real press and release of the key named by its keysym ("space", "Right", "q"), with
    // Control held down around it when control is true, to the window with the keyboard.
    bool Key(const char *keysymName, bool control = false) const;

    // The title as the window system received it.
    QString Title(WindowId window) const;
    // Closes the window from its title bar: a click on the close button that openbox or the
    // program's own frame (Wayland) draws; under the other window managers, whose buttons sit
    // where their themes like, the close their button does, asked of them as a taskbar does
    // (wmctrl -c); on a bare X server, the request a window manager would send.
    bool CloseFromTitleBar(WindowId window) const;
    // Waits until the window is gone (its program has ended). A window manager hears of it
    // after that: a request to it made later finds the window's frame gone.
    bool WaitUntilGone(WindowId window, int timeoutMs) const;
    // Brings the window to the top, as a user would by choosing it.
    void Raise(WindowId window) const;

    // On Wayland: the window's connection as the compositor's log names it, and where its
    // requests begin.
    QString WaylandClient(WindowId window) const;
    std::size_t WaylandFrom(WindowId window) const;
    // On Wayland, the middle of the place of the title bar's button `fromRight` (0 the close
    // button), from the client area's origin. Qt 6.4's own bar has close, maximise and minimise
    // there; the program's, close and minimise.
    static constexpr int WaylandButtonSize = 18;
    static constexpr QPoint WaylandButton(int fromRight)
    {
        return { 361 + 3 - 8 - WaylandButtonSize / 2 - fromRight * (WaylandButtonSize + 5), -15 };
    }

private:
    struct WaylandWindow {
        QString client; // its connection, as the compositor's log names it
        std::size_t from; // where its requests begin in the log
        QPoint origin; // of its client area, on the compositor's output
        qint64 pid; // of its program: once that has ended, another window may show there
    };
    const WaylandWindow *waylandWindow(WindowId window) const;
    std::optional<QPoint> findBoard(const QImage &output, WindowId except = 0) const;
    bool aim(QPoint onScreen) const;
    bool askWindowManager(WindowId window, const char *request, std::initializer_list<long> data) const;

    KindOf m_kind = KindOf::Bare;
    QString m_error;
    X11Session m_x;
    std::unique_ptr<WindowManagerSession> m_windowManager;
    std::unique_ptr<WestonSession> m_weston;
    std::unique_ptr<CompositorSession> m_nested;
    WaylandCompositor *m_compositor = nullptr; // weston or the nested one
    std::vector<WaylandWindow> m_waylandWindows;
    std::size_t m_claimed = 0; // the compositor's requests up to here belong to windows already found
};
