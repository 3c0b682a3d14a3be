// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/pipewire_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace
{
constexpr int StartTimeoutMs = 20000; // a loaded machine takes its time
constexpr int PollMs = 50;

// The daemon's own settings on top of its packaged ones: the graph at the sink's rate, so
// that a stream at the mixer's rate reaches the sink and its monitor sample for sample; and a
// period of 1024 frames (46 ms) at the least, whatever latency a stream asks for, so that a
// loaded machine's clients are seldom late (the recorder alone would bring it down to 64,
// which a test run beside others misses now and then).
constexpr const char *GraphSettings = R"(context.properties = {
    default.clock.rate = 22050
    default.clock.allowed-rates = [ 22050 ]
    default.clock.quantum = 1024
    default.clock.min-quantum = 1024
}
)";

// WirePlumber's own settings on top of its packaged ones: none of the machine's sound cards,
// cameras or Bluetooth devices, which a desktop's own PipeWire may be using (this session's
// bus cannot tell it that they are taken); the null sink alone. Read after the packaged
// settings (50-*) and before they are acted on (90-enable-all).
constexpr const char *NoDevices = R"(alsa_monitor.enabled = false
libcamera_monitor.enabled = false
v4l2_monitor.enabled = false
)";
constexpr const char *NoBluetooth = "bluez_monitor.enabled = false\n";

const QStringList Daemons { QStringLiteral("pipewire"), QStringLiteral("wireplumber"),
    QStringLiteral("pipewire-pulse") };
} // namespace

PipeWireSession::PipeWireSession(Driver driver)
    : SoundServer(driver)
{
}

PipeWireSession::~PipeWireSession()
{
    StopRecording();
    endServer(SIGTERM);
    if (m_bus)
        endProcess(*m_bus, SIGTERM);
}

QString PipeWireSession::Name() const
{
    return m_driver == Driver::PipeWire ? QStringLiteral("PipeWire (SDL's PipeWire driver)")
                                        : QStringLiteral("PipeWire (SDL's PulseAudio driver)");
}

QString PipeWireSession::runtimeFolder() const
{
    return m_dir.filePath(QStringLiteral("run"));
}

QString PipeWireSession::Address() const
{
    return QStringLiteral("unix:") + runtimeFolder() + QStringLiteral("/pulse/native");
}

void PipeWireSession::addClientVariables(QProcessEnvironment &environment) const
{
    if (m_driver == Driver::PipeWire) {
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pipewire"));
        environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtimeFolder());
    } else {
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
        environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    }
}

// One runtime folder for every server, so that programs find the sockets again after a
// restart (each daemon replaces what a killed one left behind), and the session's own bus.
QProcessEnvironment PipeWireSession::toolEnvironment() const
{
    QProcessEnvironment environment = SoundServer::toolEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtimeFolder());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("home/.local/state")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus")));
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    return environment;
}

bool PipeWireSession::startDaemon(std::unique_ptr<QProcess> &daemon, const QString &program)
{
    daemon = std::make_unique<QProcess>();
    daemon->setProcessEnvironment(toolEnvironment());
    daemon->setStandardOutputFile(m_dir.filePath(QStringLiteral("%1.%2.log").arg(program).arg(m_servers)));
    daemon->setProcessChannelMode(QProcess::MergedChannels);
    daemon->start(program,
        program == QLatin1String("dbus-daemon") ? QStringList { QStringLiteral("--session"),
            QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus")) }
                                                : QStringList {});
    if (!daemon->waitForStarted(StartTimeoutMs))
        return fail(program + QStringLiteral(": ") + daemon->errorString());
    return true;
}

bool PipeWireSession::startServer()
{
    const QDir dir(m_dir.path());
    if (m_servers == 1) {
        dir.mkpath(QStringLiteral("run"));
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir.mkpath(QStringLiteral("home/.config/pipewire/pipewire.conf.d"));
        QFile settings(m_dir.filePath(QStringLiteral("home/.config/pipewire/pipewire.conf.d/graph.conf")));
        dir.mkpath(QStringLiteral("home/.config/wireplumber/main.lua.d"));
        dir.mkpath(QStringLiteral("home/.config/wireplumber/bluetooth.lua.d"));
        QFile devices(
            m_dir.filePath(QStringLiteral("home/.config/wireplumber/main.lua.d/60-no-devices.lua")));
        QFile bluetooth(
            m_dir.filePath(QStringLiteral("home/.config/wireplumber/bluetooth.lua.d/60-no-devices.lua")));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(GraphSettings) < 0
            || !devices.open(QIODevice::WriteOnly) || devices.write(NoDevices) < 0
            || !bluetooth.open(QIODevice::WriteOnly) || bluetooth.write(NoBluetooth) < 0)
            return fail(QStringLiteral("cannot write the daemons' settings"));
    }
    if (!m_bus || m_bus->state() != QProcess::Running) {
        if (!startDaemon(m_bus, QStringLiteral("dbus-daemon")))
            return false;
        const QDeadlineTimer deadline(StartTimeoutMs);
        while (!QFileInfo::exists(m_dir.filePath(QStringLiteral("bus")))) {
            if (deadline.hasExpired())
                return fail(QStringLiteral("the session bus did not start"));
            QThread::msleep(PollMs);
        }
    }

    // WirePlumber and pipewire-pulse are the daemon's clients: it must answer first.
    if (!startDaemon(m_daemons[0], Daemons[0]))
        return false;
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!runTool(QStringLiteral("pw-cli"), { QStringLiteral("info"), QStringLiteral("0") })) {
        if (deadline.hasExpired() || m_daemons[0]->state() != QProcess::Running)
            return fail(QStringLiteral("pipewire did not answer: ")
                + readLog(QStringLiteral("pipewire.%1.log").arg(m_servers)));
        QThread::msleep(PollMs);
    }
    for (int i = 1; i < 3; ++i) {
        if (!startDaemon(m_daemons[i], Daemons[i]))
            return false;
    }
    if (!waitUntilAnswering(StartTimeoutMs))
        return fail(QStringLiteral("pipewire-pulse did not answer: ")
            + readLog(QStringLiteral("pipewire-pulse.%1.log").arg(m_servers)));

    if (!runTool(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=out"), QStringLiteral("format=s16le"), QStringLiteral("channels=1"),
                QStringLiteral("rate=%1").arg(Rate) }))
        return fail(QStringLiteral("pipewire-pulse did not load the null sink"));
    // WirePlumber sends new streams to the default sink once it has taken the choice.
    QByteArray sink;
    while (!runTool(QStringLiteral("pactl"), { QStringLiteral("set-default-sink"), QStringLiteral("out") })
        || !runTool(QStringLiteral("pactl"), { QStringLiteral("get-default-sink") }, &sink)
        || sink.trimmed() != "out") {
        if (deadline.hasExpired())
            return fail(QStringLiteral("the null sink did not become the default: ")
                + readLog(QStringLiteral("wireplumber.%1.log").arg(m_servers)));
        QThread::msleep(PollMs);
    }
    return true;
}

void PipeWireSession::endServer(int signal)
{
    for (int i = 2; i >= 0; --i) {
        if (m_daemons[i])
            endProcess(*m_daemons[i], signal);
    }
}

bool PipeWireSession::IsRunning() const
{
    return m_daemons[0] && m_daemons[0]->state() == QProcess::Running && m_daemons[2]
        && m_daemons[2]->state() == QProcess::Running;
}
