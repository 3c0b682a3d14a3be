// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/openbox_session.h"

#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QThread>

namespace
{
constexpr int StartTimeoutMs = 15000;
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 10;
constexpr unsigned long AnyType = 0; // Xlib's AnyPropertyType
} // namespace

OpenboxSession::~OpenboxSession()
{
    // It gets EndTimeoutMs to end on SIGTERM before it is killed.
    if (m_openbox.state() != QProcess::NotRunning) {
        m_openbox.terminate();
        if (!m_openbox.waitForFinished(EndTimeoutMs))
            m_openbox.kill();
    }
}

bool OpenboxSession::Start(const X11Session &x)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), x.DisplayName());
    m_openbox.setProcessEnvironment(environment);
    // Openbox's errors reach the test's own output, while its standard output is dropped.
    m_openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_openbox.setStandardOutputFile(QProcess::nullDevice());
    EndWithTheTest(m_openbox);
    // --sm-disable keeps it from looking for a session manager.
    m_openbox.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!m_openbox.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("openbox: ") + m_openbox.errorString();
        return false;
    }
    // A running window manager names a window of its own on the root, which names itself.
    const QDeadlineTimer deadline(StartTimeoutMs);
    // The loop also stops if openbox exits before it takes the screen.
    while (!deadline.hasExpired() && m_openbox.state() == QProcess::Running) {
        // AnyType accepts the property whatever its type.
        const std::vector<unsigned long> check
            = x.LongProperty(x.Root(), "_NET_SUPPORTING_WM_CHECK", AnyType);
        // The root must name exactly one window, and that window must name itself. For example, if
        // the root gives {w}, then w must give {w} too.
        if (check.size() == 1 && x.LongProperty(check[0], "_NET_SUPPORTING_WM_CHECK", AnyType) == check)
            return true;
        // Polling every 10 ms within the 15 s deadline makes at most about 1500 checks.
        QThread::msleep(PollMs);
    }
    // This is reached both on timeout and when openbox has exited.
    m_error = QStringLiteral("openbox did not take the screen");
    return false;
}
