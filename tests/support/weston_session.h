// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/wayland_compositor.h"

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
class WestonSession : public WaylandCompositor
{
public:
    WestonSession() = default;
    ~WestonSession() override;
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
    WindowId OutputWindow() const override { return m_output; }
    QSize OutputSize() const override { return m_outputSize; }
    bool Running() const { return m_weston.state() == QProcess::Running; }

    // What a client of this compositor needs: Qt on Wayland, no X display, SDL's dummy audio.
    QProcessEnvironment ClientEnvironment() const override;

    std::size_t RequestCount();
    std::optional<Client> ClientNamed(const QString &appId, std::size_t after) override;
    QStringList Requests(const QString &client, const QString &request, std::size_t from) override;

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
    QSize m_outputSize;
    QString m_error;
    QFile m_log;
    QByteArray m_partialLine;
    std::vector<Request> m_requests;
};
