// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QString>

// A D-Bus session bus of the test's own, its socket in a folder of the test's, ended with the
// object. The desktops that want one (GNOME's, KDE's, Xfce's) reach it by Address().
class SessionBus
{
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Starts the bus with its socket in folder and waits until it listens; on failure Error()
    // says why.
    bool Start(const QString &folder);
    QString Error() const { return m_error; }
    QString Address() const { return m_address; } // for DBUS_SESSION_BUS_ADDRESS

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};
