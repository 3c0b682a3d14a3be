// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

class X11Session;

// Weston, a Wayland compositor, in a runtime folder of the test's own, ended with the object.
// It logs every request its clients make, so a test reads what the compositor received (a
// window's title, its size limits, a request to maximise) as well as what it shows.
class WestonSession
{
public:
    using WindowId = unsigned long; // Xlib's Window

    WestonSession() = default;
    ~WestonSession();
    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    // With its X11 back end: its output is a window of outputSize at the top left of the
    // screen of x, where pictures are taken and real pointer input goes in. Its desktop shell
    // places windows where it likes, and its pointer quirks are the caller's to mind.
    bool StartOnX11(const X11Session &x, QSize outputSize);
    // With no screen at all, on the given socket name.
    bool StartHeadless(const QString &socketName);
    QString Error() const { return m_error; }

    QString RuntimeDir() const { return m_runtime.path(); }
    QString SocketName() const { return m_socket; }
    WindowId OutputWindow() const { return m_output; }
    bool Running() const { return m_weston.state() == QProcess::Running; }

    // What a client of this compositor needs: Qt on Wayland, no X display, SDL's dummy audio.
    QProcessEnvironment ClientEnvironment() const;

    // Requests are counted from the start; a client's address may come back for a later
    // client once it has gone, so each question takes the count to read on from.
    std::size_t RequestCount();
    // The first client to name itself appId at request `after` or later: its address, where
    // its requests begin (its first, for the registry) and where it named itself.
    struct Client {
        QString address;
        std::size_t from;
        std::size_t named;
    };
    std::optional<Client> ClientNamed(const QString &appId, std::size_t after);
    // The arguments of every request of that name a client made, in order, as the log shows
    // them (a title in quotes; sizes as "361, 403").
    QStringList Requests(const QString &client, const QString &request, std::size_t from);
    // The last title a client gave its window, without the quotes.
    QString Title(const QString &client, std::size_t from);

private:
    struct Request {
        QString client;
        QString name; // interface.request, e.g. xdg_toplevel.set_title
        QString arguments;
    };
    bool start(const QStringList &arguments, const QProcessEnvironment &environment);
    void readLog();

    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_socket;
    WindowId m_output = 0;
    QString m_error;
    QFile m_log;
    QByteArray m_partialLine;
    std::vector<Request> m_requests;
};
