// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/desktop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The built program run on a desktop of the test's own: started in the desktop's environment,
// its window waited for, killed if it still runs when the run ends (End, or the destructor).
// As a QProcess it tells the test whether and how the program ended.
class ProgramRun : public QProcess
{
public:
    // How long the program may take to show its window: a sanitizer build on a compositor is slow.
    static constexpr int StartTimeoutMs = 30000;
    // How long a killed program may take to end.
    static constexpr int EndTimeoutMs = 10000;

    // The program's output goes where channels says: by default into the test's own.
    explicit ProgramRun(Desktop &desktop, ProcessChannelMode channels = ForwardedChannels);
    ~ProgramRun() override;

    // Starts the program at path with its arguments, in the desktop's environment with the
    // variables of extra on top, and waits until it shows its window with the dealt board.
    // False if it does not; Error() says why.
    bool Start(const QString &path, const QStringList &arguments = {},
        const QProcessEnvironment &extra = QProcessEnvironment());
    QString Error() const { return m_error; }
    // The program's window, once Start has found it.
    Desktop::WindowId Window() const { return m_window; }

    // Kills the program if it still runs, and waits for its end.
    void End();

private:
    Desktop &m_desktop;
    Desktop::WindowId m_window = 0;
    QString m_error;
};
