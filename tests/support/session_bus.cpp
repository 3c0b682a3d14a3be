// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/session_bus.h"

#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace
{
constexpr int StartTimeoutMs = 15000;
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 10;
} // namespace

SessionBus::~SessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        // The daemon first gets a request to end, and is killed only if it has not ended within
        // EndTimeoutMs.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(EndTimeoutMs))
            m_daemon.kill();
    }
}

bool SessionBus::Start(const QString &folder)
{
    const QString socket = QDir(folder).filePath(QStringLiteral("bus"));
    // The same address goes to the daemon and is returned by Address, so clients reach this
    // daemon's socket.
    m_address = QStringLiteral("unix:path=") + socket;
    // The daemon's errors reach the test's output, and its ordinary output is discarded.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    EndWithTheTest(m_daemon);
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=") + m_address });
    // A started process is not yet listening on its socket, so the socket file is polled for
    // afterwards.
    if (!m_daemon.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon: ") + m_daemon.errorString();
        return false;
    }
    // It listens once its socket is there.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!QFileInfo::exists(socket)) {
        // A daemon that has exited ends the wait at once rather than after the full timeout.
        if (deadline.hasExpired() || m_daemon.state() != QProcess::Running) {
            m_error = QStringLiteral("the session bus made no socket");
            return false;
        }
        QThread::msleep(PollMs);
    }
    return true;
}
