// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/pulse_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <csignal>

namespace
{
constexpr int StartTimeoutMs = 20000; // a loaded machine takes its time
constexpr int EndTimeoutMs = 10000;
constexpr int ToolTimeoutMs = 10000; // one run of pactl
constexpr int PollMs = 50;
// The recording flows once it holds this much; before that the null sink may still sleep
// through the long stretch it takes while nothing listens, and keep a new stream waiting.
constexpr qsizetype FlowingSamples = PulseSession::Rate / 4;
constexpr int BytesPerSample = 2;

void endProcess(QProcess &process, int signal)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(EndTimeoutMs)) {
        process.kill();
        process.waitForFinished(EndTimeoutMs);
    }
}
} // namespace

PulseSession::PulseSession() = default;

PulseSession::~PulseSession()
{
    StopRecording();
    if (m_server)
        endProcess(*m_server, SIGTERM);
}

bool PulseSession::fail(const QString &why)
{
    m_error = why;
    return false;
}

QString PulseSession::Address() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

QProcessEnvironment PulseSession::ClientEnvironment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
    base.insert(QStringLiteral("PULSE_SERVER"), Address());
    return base;
}

void PulseSession::UseForThisProcess() const
{
    qputenv("SDL_AUDIODRIVER", "pulseaudio");
    qputenv("PULSE_SERVER", Address().toLocal8Bit());
}

// For the server and the tools: a home and a runtime folder inside the session, so that
// nothing of the machine's own is read or written; no X display and a session bus that fails
// at once, so that the server neither loads X11 modules nor launches a bus of its own.
QProcessEnvironment PulseSession::toolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    environment.insert(
        QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run.%1").arg(m_servers)));
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    return environment;
}

bool PulseSession::Start()
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (IsRunning())
        return true;
    ++m_servers;
    // A runtime folder for each server: one that was killed leaves its files behind.
    QDir(m_dir.path()).mkpath(QStringLiteral("run.%1").arg(m_servers));
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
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

QString PulseSession::readLog(const QString &name) const
{
    QFile log(m_dir.filePath(name));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

bool PulseSession::waitUntilAnswering(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && IsRunning()) {
        QProcess info;
        info.setProcessEnvironment(toolEnvironment());
        info.start(QStringLiteral("pactl"), { QStringLiteral("info") });
        if (info.waitForFinished(ToolTimeoutMs) && info.exitStatus() == QProcess::NormalExit
            && info.exitCode() == 0)
            return true;
        QThread::msleep(PollMs);
    }
    return false;
}

bool PulseSession::End(int signal)
{
    if (!m_server)
        return false;
    endProcess(*m_server, signal);
    StopRecording(); // it ends with the server; this only reaps it
    return m_server->state() == QProcess::NotRunning;
}

bool PulseSession::IsRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}

bool PulseSession::StartRecording()
{
    StopRecording();
    ++m_recordings;
    m_recordingFile = m_dir.filePath(QStringLiteral("recording.%1.raw").arg(m_recordings));
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setProcessEnvironment(toolEnvironment());
    m_recorder->setStandardOutputFile(m_recordingFile);
    m_recorder->setStandardErrorFile(m_dir.filePath(QStringLiteral("recording.%1.log").arg(m_recordings)));
    // A short latency keeps the null sink waking often, as a sound card's clock would.
    m_recorder->start(QStringLiteral("parec"),
        { QStringLiteral("--device=out.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=10") });
    if (!m_recorder->waitForStarted(StartTimeoutMs))
        return fail(QStringLiteral("parec: ") + m_recorder->errorString());
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (RecordedSamples() < FlowingSamples) {
        if (deadline.hasExpired() || m_recorder->waitForFinished(PollMs)) {
            return fail(QStringLiteral("the recording does not flow (%1 samples; parec %2): %3\nserver: %4")
                            .arg(RecordedSamples())
                            .arg(m_recorder->state() == QProcess::Running ? QStringLiteral("runs")
                                                                          : QStringLiteral("ended"))
                            .arg(readLog(QStringLiteral("recording.%1.log").arg(m_recordings)),
                                readLog(QStringLiteral("server.%1.log").arg(m_servers))));
        }
    }
    return true;
}

void PulseSession::StopRecording()
{
    if (m_recorder)
        endProcess(*m_recorder, SIGTERM);
}

qsizetype PulseSession::RecordedSamples() const
{
    return m_recordingFile.isEmpty() ? 0 : QFileInfo(m_recordingFile).size() / BytesPerSample;
}

std::vector<int> PulseSession::Recording() const
{
    QFile file(m_recordingFile);
    if (m_recordingFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<int> samples(std::size_t(bytes.size() / BytesPerSample));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + BytesPerSample * i);
    return samples;
}

std::vector<int> PulseSession::PlaybackStreams() const
{
    QProcess list;
    list.setProcessEnvironment(toolEnvironment());
    list.start(QStringLiteral("pactl"),
        { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") });
    std::vector<int> streams;
    if (!list.waitForFinished(ToolTimeoutMs) || list.exitCode() != 0)
        return streams;
    // One line a stream: its number, then the sink's, the client's, the driver and the format.
    for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const int index = line.split('\t').value(0).toInt(&ok);
        if (ok)
            streams.push_back(index);
    }
    return streams;
}
