// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/weston_session.h"

#include "support/x11_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace
{
// Bounds Weston's launch, the wait for its socket and log, and on X11 the wait for its desktop to
// be ready.
constexpr int StartTimeoutMs = 30000;
// The destructor waits this long after terminate before it kills.
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 10;
// The title StartOnX11 looks for on the X server to find Weston's output window.
const QString OutputName = QStringLiteral("Weston Compositor - screen0");
} // namespace

// Weston gets EndTimeoutMs to end after terminate. After kill there is no further wait.
WestonSession::~WestonSession()
{
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(EndTimeoutMs))
            m_weston.kill();
    }
}

// Shared by both starts, which must set m_socket first. It waits for both the socket and the log
// file, because m_log is opened only once and then read incrementally by readLog.
bool WestonSession::start(const QStringList &arguments, const QProcessEnvironment &environment)
{
    if (!m_runtime.isValid()) {
        m_error = QStringLiteral("no runtime folder: ") + m_runtime.errorString();
        return false;
    }
    // Wayland wants its runtime folder private to its user.
    QFile::setPermissions(
        m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString logPath = m_runtime.filePath(QStringLiteral("weston.log"));
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_weston.setProcessEnvironment(env);
    // Weston's stderr goes to the test's own, and its stdout is discarded. What the tests read
    // comes from the --log file.
    m_weston.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_weston.setStandardOutputFile(QProcess::nullDevice());
    // No weston.ini of the user's; the screen never locks; every request of every client logged.
    EndWithTheTest(m_weston);
    m_weston.start(QStringLiteral("weston"),
        arguments
            + QStringList { QStringLiteral("--no-config"), QStringLiteral("--socket=") + m_socket,
                QStringLiteral("--idle-time=0"), QStringLiteral("--log=") + logPath,
                QStringLiteral("--logger-scopes=log,proto") });
    if (!m_weston.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("weston: ") + m_weston.errorString();
        return false;
    }
    const QDeadlineTimer deadline(StartTimeoutMs);
    const QString socket = m_runtime.filePath(m_socket);
    while (!QFileInfo::exists(socket) || !QFileInfo::exists(logPath)) {
        if (deadline.hasExpired() || m_weston.state() != QProcess::Running) {
            m_error = QStringLiteral("weston made no socket");
            return false;
        }
        QThread::msleep(PollMs);
    }
    // m_log stays open for the whole session; each readLog picks up what was written since the
    // last read.
    m_log.setFileName(logPath);
    if (!m_log.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read weston's log");
        return false;
    }
    return true;
}

// The output window is found by its title. readLog runs on each round, so m_requests grows until
// desktop_ready appears among the logged requests.
bool WestonSession::StartOnX11(const X11Session &x, QSize outputSize)
{
    m_socket = QStringLiteral("parvex-test");
    m_outputSize = outputSize;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x.DisplayName());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!start({ QStringLiteral("--backend=x11-backend.so"),
                   QStringLiteral("--width=%1").arg(outputSize.width()),
                   QStringLiteral("--height=%1").arg(outputSize.height()) },
            environment))
        return false;
    // Ready once its output shows and its desktop shell has drawn the desktop.
    const QDeadlineTimer deadline(StartTimeoutMs);
    for (;;) {
        if (const std::optional<X11Session::WindowId> output = x.WindowNamed(OutputName)) {
            m_output = *output;
            readLog();
            for (const Request &request : m_requests) {
                if (request.name == QLatin1String("weston_desktop_shell.desktop_ready"))
                    return true;
            }
        }
        if (deadline.hasExpired() || m_weston.state() != QProcess::Running) {
            m_error = QStringLiteral("weston's desktop did not come up");
            return false;
        }
        QThread::msleep(PollMs);
    }
}

// There is no output window, so m_output stays 0.
bool WestonSession::StartHeadless(const QString &socketName)
{
    m_socket = socketName;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return start({ QStringLiteral("--backend=headless-backend.so") }, environment);
}

QProcessEnvironment WestonSession::ClientEnvironment() const
{
    return clientEnvironment(m_runtime.path(), m_socket);
}

// A line whose newline has not yet been written stays in m_partialLine until the rest arrives. The
// example line gives its client address, the name xdg_toplevel.set_title (the object number @19
// dropped) and the arguments "Parvex" with their quotes.
void WestonSession::readLog()
{
    // [date time][proto] client 0x55f168bc56c0 rq xdg_toplevel@19.set_title("Parvex")
    static const QRegularExpression requestLine(
        QStringLiteral(R"(\]\[proto\] client (\S+) rq (\w+)@\d+\.(\w+)\((.*)\)$)"));
    m_partialLine += m_log.readAll();
    qsizetype end = 0;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
        const QRegularExpressionMatch match = requestLine.match(line);
        if (match.hasMatch())
            m_requests.push_back({ match.captured(1),
                match.captured(2) + QLatin1Char('.') + match.captured(3), match.captured(4) });
    }
}

// This counts every request logged so far. Passed as `after` to ClientNamed, it finds only clients
// that name themselves from then on.
std::size_t WestonSession::RequestCount()
{
    readLog();
    return m_requests.size();
}

// Takes the first set_app_id whose argument is exactly the quoted appId. from is then moved back
// to that client's get_registry for wl_registry@2; if none is found, from stays at the naming
// request.
std::optional<WaylandCompositor::Client> WestonSession::ClientNamed(const QString &appId, std::size_t after)
{
    readLog();
    const QString quoted = QLatin1Char('"') + appId + QLatin1Char('"');
    for (std::size_t i = after; i < m_requests.size(); ++i) {
        if (m_requests[i].name != QLatin1String("xdg_toplevel.set_app_id")
            || m_requests[i].arguments != quoted)
            continue;
        Client client { m_requests[i].client, i, i };
        // `j-- > 0` visits i-1 down to 0 without the unsigned index wrapping.
        for (std::size_t j = i; j-- > 0;) {
            // A connection's first object after the display is its first registry, number 2.
            if (m_requests[j].client == client.address
                && m_requests[j].name == QLatin1String("wl_display.get_registry")
                && m_requests[j].arguments == QLatin1String("new id wl_registry@2")) {
                client.from = j;
                break;
            }
        }
        return client;
    }
    return std::nullopt;
}

// Arguments are returned as logged, quotes included, and only for requests at index from or later.
QStringList WestonSession::Requests(const QString &client, const QString &name, std::size_t from)
{
    readLog();
    QStringList arguments;
    for (std::size_t i = from; i < m_requests.size(); ++i) {
        const Request &request = m_requests[i];
        if (request.client == client && request.name == name)
            arguments.append(request.arguments);
    }
    return arguments;
}
