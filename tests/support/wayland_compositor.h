// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// A Wayland compositor of the test's own, its output a window of the test's X server, that
// tells the requests its clients make: a window's title, its size limits, a request to
// maximise. Weston, GNOME's mutter, KDE's kwin_wayland and sway are each one.
class WaylandCompositor
{
public:
    using WindowId = unsigned long; // Xlib's Window

    virtual ~WaylandCompositor() = default;

    // What a client of this compositor needs: Qt on Wayland, no X display, SDL's dummy audio.
    virtual QProcessEnvironment ClientEnvironment() const = 0;
    // Its output on the X server, where pictures are taken and real input goes in.
    virtual WindowId OutputWindow() const = 0;
    virtual QSize OutputSize() const = 0;

    // Requests are counted from the start; each question takes the count to read on from.
    // The first client to name itself appId at request `after` or later: its address (empty
    // where the compositor does not tell clients apart), where its requests begin and where it
    // named itself.
    struct Client {
        QString address;
        std::size_t from;
        std::size_t named;
    };
    virtual std::optional<Client> ClientNamed(const QString &appId, std::size_t after) = 0;
    // The arguments of every request of that name a client made, in order, as the compositor
    // shows them (a title in quotes; sizes as "361, 403").
    virtual QStringList Requests(const QString &client, const QString &request, std::size_t from) = 0;

    // The last title a client gave its window, without the quotes.
    QString Title(const QString &client, std::size_t from)
    {
        const QStringList titles = Requests(client, QStringLiteral("xdg_toplevel.set_title"), from);
        if (titles.isEmpty())
            return QString();
        const QString &title = titles.last();
        return title.mid(1, title.size() - 2);
    }

protected:
    // The environment of a client of the compositor listening on socket, its runtime folder
    // runtime.
    static QProcessEnvironment clientEnvironment(const QString &runtime, const QString &socket)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        return environment;
    }
};
