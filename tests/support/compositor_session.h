// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/session_bus.h"
#include "support/wayland_compositor.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class X11Session;

// A Wayland compositor of a desktop players use, on its X11 back end in an X server of the
// test's own: GNOME's mutter, KDE's kwin_wayland or sway. It runs with a home and runtime
// folder of its own, a session bus where it wants one, no Xwayland (which would take a display
// number that another test may hold), and libwayland's log of every request its clients make.
// It ends with the object.
class CompositorSession : public WaylandCompositor
{
public:
    enum class Which { Mutter, KWin, Sway };

    CompositorSession() = default;
    ~CompositorSession() override;
    CompositorSession(const CompositorSession &) = delete;
    CompositorSession &operator=(const CompositorSession &) = delete;

    // Starts it with an output of outputSize and waits until its socket is there and its
    // output shows; on failure Error() says why.
    bool Start(const X11Session &x, Which which, QSize outputSize);
    QString Error() const { return m_error; }

    QProcessEnvironment ClientEnvironment() const override;
    WindowId OutputWindow() const override { return m_output; }
    QSize OutputSize() const override { return m_outputSize; }
    std::optional<Client> ClientNamed(const QString &appId, std::size_t after) override;
    QStringList Requests(const QString &client, const QString &request, std::size_t from) override;

private:
    struct Request {
        QString name; // interface.request, e.g. xdg_toplevel.set_title
        QString arguments;
    };
    bool fail(const QString &why);
    void readLog();

    QString m_name;
    QTemporaryDir m_home; // the compositor's home and runtime folder
    QTemporaryDir m_clientRuntime; // its clients'
    std::unique_ptr<SessionBus> m_bus;
    QProcess m_compositor;
    QString m_socket; // its path
    WindowId m_output = 0;
    QSize m_outputSize;
    QString m_error;
    QFile m_log;
    QByteArray m_partialLine;
    std::vector<Request> m_requests;
};
