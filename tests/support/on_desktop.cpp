// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs a command on the desktop PARVEX_TEST_DESKTOP names (see desktop.h), started for it and
// ended after it, and ends with the command's status. For the tests that make their window in
// their own process: on_desktop <command> [arguments...]

#include "support/desktop.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: on_desktop <command> [arguments...]\n", stderr);
        return 2;
    }
    Desktop desktop;
    if (!desktop.Start()) {
        std::fprintf(stderr, "on_desktop: %s\n", qPrintable(desktop.Error()));
        return 1;
    }
    QProcess command;
    command.setProcessEnvironment(desktop.ProgramEnvironment());
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    EndWithTheTest(command);
    command.start(arguments.first(), arguments.mid(1));
    if (!command.waitForStarted()) {
        std::fprintf(stderr, "on_desktop: %s\n", qPrintable(command.errorString()));
        return 1;
    }
    command.waitForFinished(-1);
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : 1;
}
