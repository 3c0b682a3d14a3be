// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole game of the built program on a real desktop of the test's own (a bare X server,
// openbox or weston: PARVEX_TEST_DESKTOP, see support/desktop.h), played with real key events
// (XTEST) alone and read from what the screen shows: the pointer is moved out of the way before
// the program starts and never comes onto the board; the window gets the keyboard as a user
// gives it by choosing the window (Desktop::Focus). The program's path is the first argument.

#include "support/desktop.h"
#include "support/program_run.h"
#include "support/screen_game.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <functional>

namespace
{
QString programPath;

constexpr int StepTimeoutMs = 30000; // for the cursor to move, and for the title after the last pair
constexpr int PollMs = 5;
constexpr int EndTimeoutMs = 10000;

constexpr int Columns = 6;
constexpr QSize ClientSize(361, 403);
constexpr quint32 Mark = 0xFFFF00; // the keyboard's mark, yellow

// The mark around a tile: two pixels wide, one pixel clear of it.
bool MarkedAround(const QImage &window, int index)
{
    const QRect inner = ScreenTile::Area(index).adjusted(-1, -1, 1, 1);
    const QRect outer = inner.adjusted(-2, -2, 2, 2);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!inner.contains(x, y) && quint32(window.pixel(x, y) & 0xFFFFFF) != Mark)
                return false;
        }
    }
    return true;
}
} // namespace

class TestE2eKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // Catches keys that the program loses or handles twice under real input, a cursor that
    // does not go where the arrows, Home and End send it, a Space that turns another tile or
    // none, a count in the final title that is not the number of tiles turned, and a Ctrl+Q
    // that does not end the program with status 0.
    void wholeGameWithTheKeyboardAlone();

private:
    bool startProgram();
    bool key(const char *name, bool control = false);
    bool marked(int index) const;
    bool moveCursorTo(int index);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = StepTimeoutMs);

    Desktop m_x;
    ProgramRun m_program { m_x };
    Desktop::WindowId m_window = 0;
    int m_cursor = 0; // where the keys sent so far put the program's cursor
};

void TestE2eKeyboard::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_keyboard <path of parvex> [QtTest options]");
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
    qInfo("desktop: %s", qPrintable(m_x.Name()));
}

void TestE2eKeyboard::cleanup()
{
    m_program.End();
}

bool TestE2eKeyboard::startProgram()
{
    if (!m_program.Start(programPath))
        return false;
    m_window = m_program.Window();
    return true;
}

bool TestE2eKeyboard::key(const char *name, bool control)
{
    return m_x.Key(name, control);
}

bool TestE2eKeyboard::marked(int index) const
{
    return MarkedAround(m_x.Grab(m_window, QRect(QPoint(), ClientSize)), index);
}

bool TestE2eKeyboard::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(PollMs);
    }
    return condition();
}

// Sends the keys that take the cursor to the tile: Home or End where they save steps, then
// arrows. The mark around the tile shows that the program went with them.
bool TestE2eKeyboard::moveCursorTo(int index)
{
    int row = m_cursor / Columns;
    int column = m_cursor % Columns;
    const int toRow = index / Columns;
    const int toColumn = index % Columns;
    bool sent = true;
    if (toColumn == 0 && column > 1) {
        sent = key("Home") && sent;
        column = 0;
    } else if (toColumn == Columns - 1 && column < Columns - 2) {
        sent = key("End") && sent;
        column = Columns - 1;
    }
    for (; column < toColumn; ++column)
        sent = key("Right") && sent;
    for (; column > toColumn; --column)
        sent = key("Left") && sent;
    for (; row < toRow; ++row)
        sent = key("Down") && sent;
    for (; row > toRow; --row)
        sent = key("Up") && sent;
    m_cursor = index;
    return sent && waitUntil([&] { return marked(index); });
}

void TestE2eKeyboard::wholeGameWithTheKeyboardAlone()
{
    QVERIFY(m_x.MovePointerAway());
    QVERIFY2(startProgram(), "the program showed no window");
    // Played with a perfect memory of every picture seen, the cursor taken to each tile and
    // Space and Enter in turn pressing it.
    ScreenGame game(m_x, m_window, [this](int index, int number, QString *why) {
        if (!moveCursorTo(index)) {
            *why = QStringLiteral("the mark did not come to tile %1").arg(index);
            return false;
        }
        if (key(number % 2 ? "Return" : "space"))
            return true;
        *why = QStringLiteral("the press on tile %1 did not reach the window system").arg(index);
        return false;
    });
    QString why;
    QVERIFY2(game.WaitForDeal(&why), qPrintable(why));
    QCOMPARE(m_x.Title(m_window), QStringLiteral("Parvex"));
    QVERIFY(!marked(0));

    // The window takes the keyboard as the user gives it by choosing the window, with no touch
    // of its client area. Left on the top left tile moves nothing, and shows the mark once a
    // key has arrived. A loaded compositor may miss the choice, when the user chooses again.
    int tries = 0;
    QVERIFY2(waitUntil([&] {
        if (tries++ % 3 == 0 && !m_x.Focus(m_window))
            return false;
        key("Left");
        return waitUntil([&] { return marked(0); }, 1000);
    }),
        "the keys never reached the board");

    while (!game.Won())
        QVERIFY2(game.PlayTurn({}, &why) != ScreenGame::Turn::Failed, qPrintable(why));

    // Every number on exactly two tiles, and the board still shows all of them.
    QVERIFY2(game.BoardShowsEveryPair(&why), qPrintable(why));

    const int presses = game.Presses();
    qInfo("%d presses", presses);
    QVERIFY(presses >= ScreenTile::Count);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_x.Title(m_window), QStringLiteral("You clicked %1 times").arg(presses), StepTimeoutMs);

    QVERIFY(key("q", true));
    QVERIFY2(m_program.waitForFinished(EndTimeoutMs), "still running after Ctrl+Q");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

PARVEX_PROGRAM_TEST_MAIN(TestE2eKeyboard, programPath)

#include "e2e_keyboard.moc"
