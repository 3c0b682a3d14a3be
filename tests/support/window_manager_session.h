// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/session_bus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class X11Session;

// An X11 window manager as players run one, on an X server of the test's own: openbox, GNOME's
// mutter, KDE's kwin_x11, i3 or Xfce's xfwm4. It runs with a home and runtime folder of its own
// (none of the user's settings, none written where another test reads) and, where it wants one,
// a session bus of its own. It ends with the object.
class WindowManagerSession
{
public:
    enum class Which { Openbox, Mutter, KWin, I3, Xfwm4 };

    WindowManagerSession() = default;
    ~WindowManagerSession();
    WindowManagerSession(const WindowManagerSession &) = delete;
    WindowManagerSession &operator=(const WindowManagerSession &) = delete;

    // Starts it and waits until it manages windows: it names itself on the root, and a window
    // mapped for the purpose appears among its clients. On failure Error() says why.
    bool Start(const X11Session &x, Which which);
    QString Error() const { return m_error; }

private:
    bool fail(const QString &why);
    bool managesWindows(const X11Session &x);

    QString m_name;
    QTemporaryDir m_home;
    std::unique_ptr<SessionBus> m_bus;
    QProcess m_manager;
    QString m_error;
};
