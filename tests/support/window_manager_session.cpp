// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/window_manager_session.h"

#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <X11/Xlib.h>

#include <algorithm>

namespace
{
constexpr int StartTimeoutMs = 60000; // KWin's first start on a loaded machine takes seconds
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 10;
constexpr int RemapMs = 500;
constexpr unsigned long AnyType = 0; // Xlib's AnyPropertyType

// i3 with its defaults, but a font that every system has; the first line spares it converting
// the file from an old format.
constexpr char I3Config[] = "# i3 config file (v4)\nfont pango:monospace 8\n";
} // namespace

WindowManagerSession::~WindowManagerSession()
{
    if (m_manager.state() != QProcess::NotRunning) {
        m_manager.terminate();
        if (!m_manager.waitForFinished(EndTimeoutMs))
            m_manager.kill();
    }
}

bool WindowManagerSession::fail(const QString &why)
{
    m_error = m_name + QStringLiteral(": ") + why;
    return false;
}

bool WindowManagerSession::Start(const X11Session &x, Which which)
{
    QString program;
    QStringList arguments;
    bool wantsBus = true;
    switch (which) {
    case Which::Openbox:
        program = QStringLiteral("openbox");
        arguments = { QStringLiteral("--sm-disable") };
        wantsBus = false;
        break;
    case Which::Mutter:
        program = QStringLiteral("mutter");
        arguments = { QStringLiteral("--x11"), QStringLiteral("--replace"), QStringLiteral("--sm-disable") };
        break;
    case Which::KWin:
        program = QStringLiteral("kwin_x11");
        arguments = { QStringLiteral("--replace") };
        break;
    case Which::I3:
        program = QStringLiteral("i3");
        arguments = { QStringLiteral("-c"), m_home.filePath(QStringLiteral("i3.conf")) };
        wantsBus = false;
        break;
    case Which::Xfwm4:
        program = QStringLiteral("xfwm4");
        arguments = { QStringLiteral("--replace"), QStringLiteral("--sm-client-disable") };
        break;
    }
    m_name = program;
    if (!m_home.isValid())
        return fail(QStringLiteral("no folder of its own: ") + m_home.errorString());
    // A runtime folder is private to its user.
    QFile::setPermissions(
        m_home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (which == Which::I3) {
        QFile config(m_home.filePath(QStringLiteral("i3.conf")));
        if (!config.open(QIODevice::WriteOnly) || config.write(I3Config) < 0)
            return fail(QStringLiteral("cannot write its configuration"));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x.DisplayName());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    // GNOME's settings in memory: no dconf service, nothing written to a home.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    if (wantsBus) {
        m_bus = std::make_unique<SessionBus>();
        if (!m_bus->Start(m_home.path()))
            return fail(m_bus->Error());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->Address());
    } else {
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }
    m_manager.setProcessEnvironment(environment);
    m_manager.setWorkingDirectory(m_home.path());
    // What it says goes to a file of its own, read back when it fails to start.
    m_manager.setProcessChannelMode(QProcess::MergedChannels);
    m_manager.setStandardOutputFile(m_home.filePath(QStringLiteral("log")));
    EndWithTheTest(m_manager);
    m_manager.start(program, arguments);
    if (!m_manager.waitForStarted(StartTimeoutMs))
        return fail(m_manager.errorString());
    if (managesWindows(x))
        return true;
    QFile log(m_home.filePath(QStringLiteral("log")));
    const QString said
        = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString();
    return fail(m_error + QStringLiteral("; it said:\n") + said);
}

bool WindowManagerSession::managesWindows(const X11Session &x)
{
    const QDeadlineTimer deadline(StartTimeoutMs);
    const auto waitFor = [&](const auto &condition) {
        while (!condition()) {
            if (deadline.hasExpired() || m_manager.state() != QProcess::Running)
                return false;
            QThread::msleep(PollMs);
        }
        return true;
    };
    // It names a window of its own on the root, which names itself.
    const bool named = waitFor([&] {
        const std::vector<unsigned long> check
            = x.LongProperty(x.Root(), "_NET_SUPPORTING_WM_CHECK", AnyType);
        return check.size() == 1 && x.LongProperty(check[0], "_NET_SUPPORTING_WM_CHECK", AnyType) == check;
    });
    if (!named) {
        m_error = m_manager.state() == QProcess::Running ? QStringLiteral("it did not take the screen")
                                                         : QStringLiteral("it ended at start");
        return false;
    }
    // Then takes a window in hand: it lists a window mapped for the purpose among its clients,
    // and no longer once it is gone. A window mapped before it redirects the mapping of windows
    // to itself shows unmanaged, and is mapped again.
    Display *display = x.Connection();
    const Window probe = XCreateSimpleWindow(display, x.Root(), 0, 0, 64, 64, 0, 0, 0);
    const auto listed = [&] {
        const std::vector<unsigned long> clients = x.LongProperty(x.Root(), "_NET_CLIENT_LIST", AnyType);
        return std::find(clients.begin(), clients.end(), probe) != clients.end();
    };
    bool managed = false;
    while (!managed && !deadline.hasExpired() && m_manager.state() == QProcess::Running) {
        XUnmapWindow(display, probe);
        XMapWindow(display, probe);
        XSync(display, False);
        const QDeadlineTimer remap(RemapMs);
        while (!(managed = listed()) && !remap.hasExpired())
            QThread::msleep(PollMs);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    if (!managed || !waitFor([&] { return !listed(); })) {
        m_error = QStringLiteral("it did not take a window in hand");
        return false;
    }
    return true;
}
