// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/sound_server.h"

#include "support/pipewire_session.h"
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
// Also bounds both waits in StartRecording, one after the other: first for parec to launch, then
// for its recording to reach FlowingSamples.
constexpr int StartTimeoutMs = 20000; // a loaded machine takes its time
// endProcess waits this long after the chosen signal and again after SIGKILL, so ending one
// process can take up to twice this.
constexpr int EndTimeoutMs = 10000;
constexpr int ToolTimeoutMs = 10000; // one run of pactl
// This is the pause between pactl info attempts in waitUntilAnswering, and the wait between
// file-size checks in StartRecording.
constexpr int PollMs = 50;
// The recording flows once it holds this much; before that the null sink may still sleep
// through the long stretch it takes while nothing listens, and keep a new stream waiting.
constexpr qsizetype FlowingSamples = SoundServer::Rate / 4;
// Matches --format=s16le with --channels=1. FlowingSamples is 22050 / 4 = 5512 samples, so the
// recording flows once its file holds 11,024 bytes.
constexpr int BytesPerSample = 2;
} // namespace

// The two variables are read independently, and any value other than "pipewire" (unset included)
// means PulseAudio. Only a PipeWireSession receives the driver; a PulseSession is built without
// one.
std::unique_ptr<SoundServer> SoundServer::FromEnvironment()
{
    const Driver driver
        = qgetenv("PARVEX_TEST_SDL_AUDIO") == "pipewire" ? Driver::PipeWire : Driver::PulseAudio;
    if (qgetenv("PARVEX_TEST_SOUND_SERVER") == "pipewire")
        return std::make_unique<PipeWireSession>(driver);
    return std::make_unique<PulseSession>();
}

SoundServer::SoundServer(Driver driver)
    : m_driver(driver)
{
}

// Ends a recorder still running, with SIGTERM, before m_recorder is destroyed.
SoundServer::~SoundServer()
{
    StopRecording();
}

// Returns false so callers can write `return fail(...)`. The message stays until a later failure
// replaces it.
bool SoundServer::fail(const QString &why)
{
    m_error = why;
    return false;
}

// Sends the given signal with ::kill, since QProcess itself offers only SIGTERM and SIGKILL. If
// the process does not end in time, it falls back to SIGKILL. A process never started, or already
// ended, is left alone.
void SoundServer::endProcess(QProcess &process, int signal)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), signal);
    if (!process.waitForFinished(EndTimeoutMs)) {
        process.kill();
        process.waitForFinished(EndTimeoutMs);
    }
}

// base is taken by value, filled by the derived class's addClientVariables and returned, so the
// caller's own environment stays unchanged.
QProcessEnvironment SoundServer::ClientEnvironment(QProcessEnvironment base) const
{
    addClientVariables(base);
    return base;
}

// Starts from an empty environment so that only the variables the derived class adds are exported.
// Each is written with qputenv over any value this process already had.
void SoundServer::UseForThisProcess() const
{
    QProcessEnvironment variables;
    addClientVariables(variables);
    for (const QString &name : variables.keys())
        qputenv(name.toLocal8Bit().constData(), variables.value(name).toLocal8Bit());
}

// PULSE_SERVER points pactl and parec at this server's socket rather than the desktop's. HOME is a
// folder inside the session, which Start creates.
QProcessEnvironment SoundServer::toolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    return environment;
}

// Start on a running server succeeds without starting another. Otherwise m_servers is raised
// first, because StartRecording reads server.<m_servers>.log when a recording fails to flow.
bool SoundServer::Start()
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (IsRunning())
        return true;
    ++m_servers;
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    return startServer();
}

// The result is whether the server is down after endServer. The recorder is ended after the
// server, since its input went with it.
bool SoundServer::End(int signal)
{
    endServer(signal);
    StopRecording(); // it ends with the server; this only reaps it
    return !IsRunning();
}

// A missing or unreadable log yields an empty string, so failure messages still assemble.
QString SoundServer::readLog(const QString &name) const
{
    QFile log(m_dir.filePath(name));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

// Success needs the tool to end within ToolTimeoutMs, normally and with exit code 0. Only then is
// its standard output copied into output.
bool SoundServer::runTool(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(ToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return true;
}

// Gives up at the deadline, or as soon as IsRunning turns false, so a server that dies at start
// fails at once rather than after timeoutMs.
bool SoundServer::waitUntilAnswering(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && IsRunning()) {
        if (runTool(QStringLiteral("pactl"), { QStringLiteral("info") }))
            return true;
        QThread::msleep(PollMs);
    }
    return false;
}

// Each recording gets a new numbered file (recording.1.raw, recording.2.raw...), so an earlier one
// is never overwritten. Any previous recorder is ended first.
bool SoundServer::StartRecording()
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
        // waitForFinished(PollMs) serves both as the pause and as the check that parec has not
        // exited before the recording flowed.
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

// m_recordingFile stays set, so Recording and RecordedSamples go on reading the last file after
// this.
void SoundServer::StopRecording()
{
    if (m_recorder)
        endProcess(*m_recorder, SIGTERM);
}

qsizetype SoundServer::RecordedSamples() const
{
    // Counts by file size alone. For example, 11,027 bytes give 5,513 samples, because integer
    // division drops a trailing odd byte.
    return m_recordingFile.isEmpty() ? 0 : QFileInfo(m_recordingFile).size() / BytesPerSample;
}

std::vector<int> SoundServer::Recording() const
{
    QFile file(m_recordingFile);
    if (m_recordingFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A trailing odd byte is left out here too. An empty or unreadable file gives an empty vector.
    std::vector<int> samples(std::size_t(bytes.size() / BytesPerSample));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + BytesPerSample * i);
    return samples;
}

std::vector<int> SoundServer::PlaybackStreams() const
{
    QByteArray output;
    std::vector<int> streams;
    if (!runTool(QStringLiteral("pactl"),
            { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") }, &output))
        return streams;
    // One line a stream: its number, then the sink's, the client's, the driver and the format.
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        // Lines that do not start with a number, such as the empty one after the final newline,
        // fail toInt and are skipped. A failing pactl gives an empty list.
        const int index = line.split('\t').value(0).toInt(&ok);
        if (ok)
            streams.push_back(index);
    }
    return streams;
}

std::vector<QMap<QString, QString>> SoundServer::PlaybackStreamProperties() const
{
    QByteArray output;
    std::vector<QMap<QString, QString>> streams;
    if (!runTool(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("sink-inputs") }, &output))
        return streams;
    // A stream begins with "Sink Input #<n>"; its properties are lines of: key = "value".
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("Sink Input #"))) {
            streams.emplace_back();
            continue;
        }
        // A line such as `media.role = "game"` gives key media.role and value game: the +4 skips `
        // = "` and chopped(1) drops the closing quote. Lines without ` = "` are skipped, as are
        // lines before the first header.
        const qsizetype equals = line.indexOf(QLatin1String(" = \""));
        if (streams.empty() || equals < 0 || !line.endsWith(QLatin1Char('"')))
            continue;
        streams.back().insert(line.left(equals), line.mid(equals + 4).chopped(1));
    }
    return streams;
}
