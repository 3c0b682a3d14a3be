// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/pulse_session.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace
{
constexpr int StartTimeoutMs = 20000; // a loaded machine takes its time
} // namespace

PulseSession::PulseSession()
    : SoundServer(Driver::PulseAudio)
{
}

PulseSession::~PulseSession()
{
    StopRecording();
    if (m_server)
        endProcess(*m_server, SIGTERM);
}

QString PulseSession::Address() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

void PulseSession::addClientVariables(QProcessEnvironment &environment) const
{
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
}

// A runtime folder for each server, since one that was killed leaves its files behind; a
// session bus that fails at once, so that the server launches none of its own.
QProcessEnvironment PulseSession::toolEnvironment() const
{
    QProcessEnvironment environment = SoundServer::toolEnvironment();
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    environment.insert(
        QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run.%1").arg(m_servers)));
    return environment;
}

bool PulseSession::startServer()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("run.%1").arg(m_servers));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run.%1").arg(m_servers)),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(toolEnvironment());
    m_server->setStandardOutputFile(m_dir.filePath(QStringLiteral("server.%1.log").arg(m_servers)));
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // -n: none of the machine's default modules (no hardware, no suspend of an idle sink);
    // as root it warns that it is not meant to run so, and runs. No shared memory with the
    // clients: with it PulseAudio 16 aborts now and then on an assertion in memblock.c when
    // clients come and go quickly (its issue 824); the samples go over the socket instead.
    m_server->start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=out format=s16le channels=1 rate=%1 norewinds=1")
                .arg(Rate),
            QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=")
                + m_dir.filePath(QStringLiteral("native")) });
    if (!m_server->waitForStarted(StartTimeoutMs))
        return fail(QStringLiteral("pulseaudio: ") + m_server->errorString());
    if (!waitUntilAnswering(StartTimeoutMs))
        return fail(QStringLiteral("pulseaudio did not answer: ")
            + readLog(QStringLiteral("server.%1.log").arg(m_servers)));
    return true;
}

void PulseSession::endServer(int signal)
{
    if (m_server)
        endProcess(*m_server, signal);
}

bool PulseSession::IsRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}
