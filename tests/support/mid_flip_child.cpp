// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/mid_flip_child.h"

#include "platform/program.h"
#include "support/game.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>

namespace
{
// Check() passes this option to the child as argv[1], followed by the way out as argv[2].
constexpr char ChildOption[] = "--mid-flip-child"; // runs main() as the child
constexpr int ChildTimeoutMs = 60000;

// The flush after each line lets the parent read every line written before the process ends.
void report(const QString &line)
{
    std::fputs(qPrintable(line), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

namespace MidFlipChild
{

std::optional<int> RunIfChild(int argc, char *argv[], const Script &script)
{
    // Any other command line is an ordinary test run, which gets nullopt.
    if (argc != 3 || std::strcmp(argv[1], ChildOption) != 0)
        return std::nullopt;
    // QApplication keeps a reference to argc, so childArgc must outlive app. A count of 1 hides
    // the child option from Qt.
    int childArgc = 1;
    QApplication app(childArgc, argv);
    const QString way = QString::fromLocal8Bit(argv[2]);
    // Game puts its FakeClock in before Form1 exists, so every pause of the flip goes through the
    // hook below.
    Game game;
    if (!script.show(game.form))
        return 2;
    int pauses = 0;
    game.clock.OnSleep([&](int ms) {
        report(QStringLiteral("sleep %1").arg(ms));
        // The way out runs inside the tenth Sleep(), while the flip is still in progress.
        if (++pauses == WayOutAtPause)
            script.wayOut(game.form, way);
    });
    AtProgramEnd([&] { report(QStringLiteral("end, stops %1").arg(game.player.Stops())); });
    script.press(game.form);
    // Reaching here means the program did not end. Exit code 3 and this extra line both fail
    // Check().
    report(QStringLiteral("the press returned"));
    return 3;
}

void Check(const QString &way)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(ChildOption), way });
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(ChildTimeoutMs), "the program did not end");
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());

    // When the child crashed, its standard error becomes the failure message.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(errors));
    QCOMPARE(child.exitCode(), 0);
    QStringList expected;
    // The expected report is exactly 10 lines of "sleep 1" and then the end line. A pause after
    // the way out, or a missing end, fails the comparison.
    for (int i = 0; i < WayOutAtPause; ++i)
        expected << QStringLiteral("sleep 1");
    expected << QStringLiteral("end, stops 1");
    QCOMPARE(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

} // namespace MidFlipChild
