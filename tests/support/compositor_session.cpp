// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/compositor_session.h"

#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>

#include <unistd.h>

namespace
{
constexpr int StartTimeoutMs = 60000; // KWin's first start on a loaded machine takes seconds
// How long the compositor gets to end after terminate before it is killed.
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 10;
// The socket name given to mutter and KWin; sway picks its own, so Start looks for wayland-*
// instead.
const QString SocketName = QStringLiteral("parvex-test");
// Sway will not run as root: it runs as nobody, its folder nobody's.
constexpr uid_t Nobody = 65534;

// The mapped window of that size at the top of the X server: a compositor's output.
std::optional<Window> outputWindow(const X11Session &x, QSize size)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    // Only the root's direct children are checked, and the first viewable one of exactly that size
    // wins; the result is empty when XQueryTree fails.
    if (!XQueryTree(x.Connection(), x.Root(), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x.Connection(), children[i], &attributes)
            && attributes.map_state == IsViewable && QSize(attributes.width, attributes.height) == size)
            found = children[i];
    }
    // Xlib allocates the children list, and it must be released with XFree.
    if (children)
        XFree(children);
    return found;
}
} // namespace

CompositorSession::~CompositorSession()
{
    // Asks the process to end with SIGTERM, waits up to EndTimeoutMs, and only then kills it.
    if (m_compositor.state() != QProcess::NotRunning) {
        m_compositor.terminate();
        if (!m_compositor.waitForFinished(EndTimeoutMs))
            m_compositor.kill();
    }
}

bool CompositorSession::fail(const QString &why)
{
    m_error = m_name + QStringLiteral(": ") + why;
    return false;
}

bool CompositorSession::Start(const X11Session &x, Which which, QSize outputSize)
{
    m_outputSize = outputSize;
    if (!m_home.isValid() || !m_clientRuntime.isValid())
        return fail(QStringLiteral("no folder of its own"));
    const QString home = m_home.path();
    const auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The XDG runtime folder is expected to be private to its owner, so both folders are made
    // owner-only.
    QFile::setPermissions(home, privateFolder);
    QFile::setPermissions(m_clientRuntime.path(), privateFolder);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x.DisplayName());
    // Drops any inherited Wayland connection and points every XDG folder into home, so the
    // compositor neither connects to an outer Wayland session nor uses the caller's home.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // libwayland's log of every request each client makes, on the compositor's error output.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("server"));
    // The inherited bus is removed for all three; mutter and KWin get a private one below, and
    // sway runs with none.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QString program;
    QStringList arguments;
    const QString size = QStringLiteral("%1x%2").arg(outputSize.width()).arg(outputSize.height());
    switch (which) {
    case Which::Mutter:
        m_name = QStringLiteral("mutter");
        program = m_name;
        arguments = { QStringLiteral("--nested"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
            QStringLiteral("--wayland-display=") + SocketName };
        environment.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"), size);
        break;
    case Which::KWin: {
        m_name = QStringLiteral("kwin_wayland");
        // The packaged file carries a capability that root may not use: a copy, of the same
        // name, does without it. Without --xwayland it starts no X server.
        program = m_home.filePath(m_name);
        if (!QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), program))
            return fail(QStringLiteral("cannot copy /usr/bin/kwin_wayland"));
        arguments
            = { QStringLiteral("--x11-display"), x.DisplayName(), QStringLiteral("--socket"), SocketName,
                  QStringLiteral("--width"), QString::number(outputSize.width()), QStringLiteral("--height"),
                  QString::number(outputSize.height()), QStringLiteral("--no-lockscreen") };
        break;
    }
    case Which::Sway: {
        m_name = QStringLiteral("sway");
        // No Xwayland, no bar, the output as asked, and the socket where the test looks.
        QFile config(m_home.filePath(QStringLiteral("sway.conf")));
        // With QSize(800, 600) the file holds "xwayland disable" and "output X11-1 resolution
        // 800x600 position 0 0"; a failed open or a write returning -1 fails Start.
        if (!config.open(QIODevice::WriteOnly)
            || config.write(QStringLiteral("xwayland disable\noutput X11-1 resolution %1 position 0 0\n")
                                .arg(size)
                                .toUtf8())
                < 0)
            return fail(QStringLiteral("cannot write its configuration"));
        config.close();
        // Changing ownership needs root; sway runs as nobody, so its folder and configuration are
        // handed to nobody first.
        if (chown(qPrintable(home), Nobody, Nobody) != 0
            || chown(qPrintable(config.fileName()), Nobody, Nobody) != 0)
            return fail(QStringLiteral("cannot give its folder to nobody"));
        program = QStringLiteral("setpriv");
        // setpriv switches to user and group 65534, the Nobody constant, drops supplementary
        // groups, asks for SIGTERM when its parent dies, and then runs sway with the configuration
        // file.
        arguments = { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig=TERM"), QStringLiteral("sway"),
            QStringLiteral("-c"), config.fileName() };
        // wlroots runs on the X11 back end with the pixman software renderer and a single output,
        // the one the configuration calls X11-1.
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("x11"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        environment.insert(QStringLiteral("WLR_X11_OUTPUTS"), QStringLiteral("1"));
        break;
    }
    }
    if (which != Which::Sway) {
        m_bus = std::make_unique<SessionBus>();
        // The bus gets home as its folder, and its address replaces the one removed above.
        if (!m_bus->Start(home))
            return fail(m_bus->Error());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->Address());
    }
    const QString logPath = m_clientRuntime.filePath(QStringLiteral("compositor.log"));
    m_compositor.setProcessEnvironment(environment);
    m_compositor.setWorkingDirectory(home);
    // Standard output is dropped; error output, which carries the WAYLAND_DEBUG log, goes to a
    // file in the clients' runtime folder that readLog later parses.
    m_compositor.setStandardOutputFile(QProcess::nullDevice());
    m_compositor.setStandardErrorFile(logPath);
    EndWithTheTest(m_compositor);
    m_compositor.start(program, arguments);
    if (!m_compositor.waitForStarted(StartTimeoutMs))
        return fail(m_compositor.errorString());
    // Opened once; readLog reads on from the current position, so each call sees only bytes
    // written since the last.
    m_log.setFileName(logPath);
    if (!m_log.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read its log"));

    // Ready once its socket is there and its output shows. Sway names its socket itself.
    const QDeadlineTimer deadline(StartTimeoutMs);
    for (;;) {
        // Listed until found; QDir::System is needed for socket entries, and .lock files are
        // skipped, so wayland-1 and wayland-1.lock give home/wayland-1.
        if (m_socket.isEmpty()) {
            const QStringList sockets = QDir(home).entryList(
                { which == Which::Sway ? QStringLiteral("wayland-*") : SocketName }, QDir::System);
            for (const QString &socket : sockets) {
                if (!socket.endsWith(QLatin1String(".lock")))
                    m_socket = QDir(home).filePath(socket);
            }
        }
        // Ready only when both the socket and an output window of exactly outputSize exist.
        if (const std::optional<Window> output = outputWindow(x, outputSize); output && !m_socket.isEmpty()) {
            m_output = *output;
            return true;
        }
        if (deadline.hasExpired() || m_compositor.state() != QProcess::Running) {
            // Rewinds the log and quotes its last 2000 bytes, saying whether the process was still
            // running at the deadline or had already ended.
            m_log.seek(0);
            const QString said = QString::fromLocal8Bit(m_log.readAll().right(2000));
            return fail((m_compositor.state() == QProcess::Running ? QStringLiteral("no socket or no output")
                                                                   : QStringLiteral("it ended at start"))
                + QStringLiteral("; it said:\n") + said);
        }
        QThread::msleep(PollMs);
    }
}

QProcessEnvironment CompositorSession::ClientEnvironment() const
{
    return clientEnvironment(m_clientRuntime.path(), m_socket);
}

void CompositorSession::readLog()
{
    // [3571064.469] xdg_toplevel@19.set_title("Parvex"); events sent have "-> " before them.
    static const QRegularExpression requestLine(
        QStringLiteral(R"(^\[\s*[\d.]+\]\s+(\w+)@\d+\.(\w+)\((.*)\)$)"));
    // Bytes after the last newline stay in m_partialLine until a later call completes the line.
    m_partialLine += m_log.readAll();
    qsizetype end = 0;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
        // The pattern keeps interface, request and arguments: the example above gives
        // xdg_toplevel.set_title with arguments "Parvex"; event lines, with -> before the
        // interface, do not match.
        const QRegularExpressionMatch match = requestLine.match(line);
        if (match.hasMatch())
            m_requests.push_back(
                { match.captured(1) + QLatin1Char('.') + match.captured(2), match.captured(3) });
    }
}

std::optional<WaylandCompositor::Client> CompositorSession::ClientNamed(
    const QString &appId, std::size_t after)
{
    readLog();
    const QString quoted = QLatin1Char('"') + appId + QLatin1Char('"');
    // Returns the first matching set_app_id at or after index after, or nullopt when none is
    // logged yet; string arguments appear quoted in the log, hence the quoted appId.
    for (std::size_t i = after; i < m_requests.size(); ++i) {
        if (m_requests[i].name != QLatin1String("xdg_toplevel.set_app_id")
            || m_requests[i].arguments != quoted)
            continue;
        // The log does not tell clients apart: a client's requests begin at the last first
        // registry before it named itself.
        Client client { QString(), i, i };
        // Walks back from i - 1 to after inclusive and takes the nearest registry created as
        // wl_registry@2; without one the client starts at i itself.
        for (std::size_t j = i; j-- > after;) {
            if (m_requests[j].name == QLatin1String("wl_display.get_registry")
                && m_requests[j].arguments == QLatin1String("new id wl_registry@2")) {
                client.from = j;
                break;
            }
        }
        return client;
    }
    return std::nullopt;
}

QStringList CompositorSession::Requests(const QString &, const QString &name, std::size_t from)
{
    readLog();
    QStringList arguments;
    // Collects the arguments of every request of that name from index from on, in log order.
    for (std::size_t i = from; i < m_requests.size(); ++i) {
        if (m_requests[i].name == name)
            arguments.append(m_requests[i].arguments);
    }
    return arguments;
}
