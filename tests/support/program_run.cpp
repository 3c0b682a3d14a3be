// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/program_run.h"

#include <optional>

// m_desktop is a reference, so the Desktop must outlive this run.
ProgramRun::ProgramRun(Desktop &desktop, ProcessChannelMode channels)
    : m_desktop(desktop)
{
    setProcessChannelMode(channels);
}

ProgramRun::~ProgramRun()
{
    // End() kills a program still running, so none outlives its test.
    End();
}

bool ProgramRun::Start(const QString &path, const QStringList &arguments, const QProcessEnvironment &extra)
{
    // Clearing first means a failed Start() leaves the window at 0 and Error() holding only this
    // attempt's reason.
    m_window = 0;
    m_error.clear();
    QProcessEnvironment environment = m_desktop.ProgramEnvironment();
    // Variables in extra replace the desktop's ones of the same name.
    environment.insert(extra);
    setProcessEnvironment(environment);
    start(path, arguments);
    if (!waitForStarted(StartTimeoutMs)) {
        m_error = errorString();
        return false;
    }
    // This waits for a window of this process, not just any new window.
    const std::optional<Desktop::WindowId> window = m_desktop.WaitForWindowOf(*this, StartTimeoutMs);
    if (!window) {
        m_error = QStringLiteral("the program showed no window");
        return false;
    }
    m_window = *window;
    return true;
}

void ProgramRun::End()
{
    if (state() != NotRunning) {
        // kill() does not give the program a chance to clean up. waitForFinished() then waits at
        // most EndTimeoutMs.
        kill();
        waitForFinished(EndTimeoutMs);
    }
    m_window = 0;
}
