// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole game of the built program on a real desktop of the test's own (a bare X server, openbox
// or weston: PARVEX_TEST_DESKTOP, see support/desktop.h), played with real pointer events (XTEST)
// and read from what the screen shows. The program's path is the first argument.

#include "support/desktop.h"
#include "support/program_run.h"
#include "support/screen_game.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

namespace
{
QString programPath;

constexpr int SettleTimeoutMs = 10000; // for the title after the last pair, and the title bar
constexpr int EndTimeoutMs = 10000;
const QPoint ExitLabelAt(16 + 8, 376 + 6); // inside "Exit"
} // namespace

class TestE2eGame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void wholeGameWithThePointerEndsWithTheCountOfPresses();

private:
    bool startProgram();
    QImage stableTitleBar(const QImage &changedFrom = QImage());

    Desktop m_x;
    ProgramRun m_program { m_x };
    Desktop::WindowId m_window = 0;
};

void TestE2eGame::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_game <path of parvex> [QtTest options]");
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
    qInfo("desktop: %s", qPrintable(m_x.Name()));
}

void TestE2eGame::cleanup()
{
    m_program.End();
}

bool TestE2eGame::startProgram()
{
    if (!m_program.Start(programPath))
        return false;
    m_window = m_program.Window();
    return true;
}

// Catches presses that the program loses or counts twice under real input, pairs that do not
// stay up, a count in the final title that is not the number of tiles turned, a title bar that
// does not show that count, and an "Exit" that does not end the program with status 0.
void TestE2eGame::wholeGameWithThePointerEndsWithTheCountOfPresses()
{
    QVERIFY2(startProgram(), "the program showed no window");
    ScreenGame game(m_x, m_window);
    QString why;
    QVERIFY2(game.WaitForDeal(&why), qPrintable(why));
    QCOMPARE(m_x.Title(m_window), QStringLiteral("Parvex"));

    // The title bar as it shows "Parvex" while the game goes on, once the first press has
    // chosen the window; the desktop's bar, if any.
    QImage playingBar;
    while (!game.Won()) {
        QVERIFY2(game.PlayTurn({}, &why) != ScreenGame::Turn::Failed, qPrintable(why));
        if (playingBar.isNull() && !m_x.TitleBar(m_window).isEmpty())
            playingBar = stableTitleBar();
    }

    // Every number on exactly two tiles, and the board still shows all of them.
    QVERIFY2(game.BoardShowsEveryPair(&why), qPrintable(why));

    const int presses = game.Presses();
    qInfo("%d presses", presses);
    const QString expected = QStringLiteral("You clicked %1 times").arg(presses);
    QTRY_COMPARE_WITH_TIMEOUT(m_x.Title(m_window), expected, SettleTimeoutMs);
    QVERIFY(presses >= ScreenTile::Count);
    if (!m_x.TitleBar(m_window).isEmpty()) {
        QVERIFY(!playingBar.isNull());
        QVERIFY2(!stableTitleBar(playingBar).isNull(), "the title bar does not show the count");
    }

    QVERIFY(m_x.Click(m_window, ExitLabelAt));
    QVERIFY2(m_program.waitForFinished(EndTimeoutMs), "still running after Exit");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

// The title bar once it differs from changedFrom (if given) and has stopped changing; null if
// that does not happen in time.
QImage TestE2eGame::stableTitleBar(const QImage &changedFrom)
{
    constexpr int SettleMs = 150;
    const QDeadlineTimer deadline(SettleTimeoutMs);
    QImage last;
    while (!deadline.hasExpired()) {
        QThread::msleep(SettleMs);
        const QImage now = m_x.GrabScreen(m_x.TitleBar(m_window));
        if (!now.isNull() && now == last && now != changedFrom)
            return now;
        last = now;
    }
    return QImage();
}

PARVEX_PROGRAM_TEST_MAIN(TestE2eGame, programPath)

#include "e2e_game.moc"
