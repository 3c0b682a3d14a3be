// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole game of the built program in an X server of its own, played with real key events
// (XTEST) alone and read from what the window shows: the pointer is moved out of the way
// before the program starts and never touched again. The program's path is the first argument.

#include "support/screen_tile.h"
#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace
{
QString programPath;

constexpr int StartTimeoutMs = 30000; // a sanitizer build takes its time to show the window
// For one flip, or a mismatch's pause and flip back: a flip's 49 frames may each wait for the
// display's refresh, and the machine may be busy.
constexpr int StepTimeoutMs = 30000;
constexpr int SteadyMs = 100; // a state counts once the window has shown it this long
constexpr int PollMs = 5;
constexpr int EndTimeoutMs = 10000;

constexpr int TileCount = 36;
constexpr int Columns = 6;
constexpr QSize ClientSize(361, 403);
constexpr quint32 Mark = 0xFFFF00; // the keyboard's mark, yellow
const QPoint AwayFromTheWindow(1023, 767); // the screen's corner; the window stands centred

// The mark around a tile: two pixels wide, one pixel clear of it.
bool MarkedAround(const QImage &window, int index)
{
    const QRect inner
        = QRect(ScreenTile::Origin(index), QSize(ScreenTile::Side, ScreenTile::Side)).adjusted(-1, -1, 1, 1);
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

class E2eKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // Catches keys that the program loses or handles twice under real X input, a cursor that
    // does not go where the arrows, Home and End send it, a Space that turns another tile or
    // none, a count in the final title that is not the number of tiles turned, and a Ctrl+Q
    // that does not end the program with status 0.
    void wholeGameWithTheKeyboardAlone();

private:
    bool startProgram();
    bool key(const char *name, bool control = false);
    bool moveCursorTo(int index);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = StepTimeoutMs);
    std::optional<ScreenTile> waitForSteady(int index, bool (ScreenTile::*state)() const);

    X11Session m_x;
    QProcess m_program;
    X11Session::WindowId m_window = 0;
    int m_cursor = 0; // where the keys sent so far put the program's cursor
};

void E2eKeyboard::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_keyboard <path of parvex> [QtTest options]");
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
}

void E2eKeyboard::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(EndTimeoutMs);
    }
}

bool E2eKeyboard::startProgram()
{
    m_program.setProcessEnvironment(m_x.ProgramEnvironment());
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(programPath, {});
    if (!m_program.waitForStarted(StartTimeoutMs))
        return false;
    const std::optional<X11Session::WindowId> window = m_x.WaitForWindowOf(m_program, StartTimeoutMs);
    if (!window)
        return false;
    m_window = *window;
    return true;
}

bool E2eKeyboard::key(const char *name, bool control)
{
    return m_x.Key(name, control);
}

bool E2eKeyboard::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(PollMs);
    }
    return condition();
}

// The tile's picture once it has stayed in the given state for a while, or nothing in time.
std::optional<ScreenTile> E2eKeyboard::waitForSteady(int index, bool (ScreenTile::*state)() const)
{
    const QDeadlineTimer deadline(StepTimeoutMs);
    std::optional<ScreenTile> last;
    QElapsedTimer since;
    while (!deadline.hasExpired()) {
        const std::optional<ScreenTile> now = ScreenTile::Grab(m_x, m_window, index);
        if (now && ((*now).*state)()) {
            if (!last || *last != *now) {
                last = now;
                since.start();
            } else if (since.elapsed() >= SteadyMs) {
                return now;
            }
        } else {
            last.reset();
        }
        QThread::msleep(PollMs);
    }
    return std::nullopt;
}

// Sends the keys that take the cursor to the tile: Home or End where they save steps, then
// arrows. The mark around the tile shows that the program went with them.
bool E2eKeyboard::moveCursorTo(int index)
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
    return sent
        && waitUntil([&] { return MarkedAround(m_x.Grab(m_window, QRect(QPoint(), ClientSize)), index); });
}

void E2eKeyboard::wholeGameWithTheKeyboardAlone()
{
    QVERIFY(m_x.MovePointer(AwayFromTheWindow));
    QVERIFY2(startProgram(), "the program showed no window");
    for (int i = 0; i < TileCount; ++i) {
        QVERIFY2(waitForSteady(i, &ScreenTile::IsFaceDown),
            qPrintable(QStringLiteral("tile %1 not face down at start").arg(i)));
    }
    QCOMPARE(m_x.Title(m_window), QStringLiteral("Parvex"));
    QVERIFY(!MarkedAround(m_x.Grab(m_window, QRect(QPoint(), ClientSize)), 0));

    // The window takes the keyboard as a window manager would give it. Left on the top left
    // tile moves nothing, and shows the mark once a key has arrived.
    QVERIFY(m_x.Focus(m_window));
    QVERIFY2(waitUntil([&] {
        key("Left");
        return waitUntil(
            [&] { return MarkedAround(m_x.Grab(m_window, QRect(QPoint(), ClientSize)), 0); }, 1000);
    }),
        "the keys never reached the board");

    // Played with a perfect memory of every picture seen: a tile's face-up picture is the
    // same for the two tiles of a number and differs between numbers.
    std::map<int, ScreenTile> seen;
    std::set<int> found;
    int presses = 0;
    const auto reveal = [&](int index) -> bool {
        if (!moveCursorTo(index)) {
            qWarning("the mark did not come to tile %d", index);
            return false;
        }
        // Space and Enter both press.
        if (!key(presses % 2 ? "Return" : "space"))
            return false;
        ++presses;
        const std::optional<ScreenTile> picture = waitForSteady(index, &ScreenTile::IsFaceUpWithNumber);
        if (!picture)
            return false;
        seen[index] = *picture;
        return true;
    };
    const auto knownPartner = [&](int index) {
        for (const auto &[other, picture] : seen) {
            if (other != index && !found.count(other) && picture == seen[index])
                return other;
        }
        return -1;
    };
    // The nearest tile not seen yet, to keep the keys few.
    const auto unknown = [&](int except) {
        int best = -1;
        for (int i = 0; i < TileCount; ++i) {
            const auto steps = [&](int t) {
                return std::abs(t / Columns - m_cursor / Columns)
                    + std::abs(t % Columns - m_cursor % Columns);
            };
            if (i != except && !seen.count(i) && (best < 0 || steps(i) < steps(best)))
                best = i;
        }
        return best;
    };

    while (int(found.size()) < TileCount) {
        int first = -1;
        for (const auto &[index, picture] : seen) {
            if (!found.count(index) && knownPartner(index) >= 0) {
                first = index;
                break;
            }
        }
        if (first < 0)
            first = unknown(-1);
        QVERIFY2(first >= 0, "no tile left to try");
        QVERIFY2(reveal(first), qPrintable(QStringLiteral("tile %1 did not turn up").arg(first)));

        int second = knownPartner(first);
        if (second < 0)
            second = unknown(first);
        QVERIFY2(second >= 0, "no partner left to try");
        QVERIFY2(reveal(second), qPrintable(QStringLiteral("tile %1 did not turn up").arg(second)));

        if (seen[second] == seen[first]) {
            found.insert({ first, second });
            continue;
        }
        QVERIFY2(waitForSteady(first, &ScreenTile::IsFaceDown),
            qPrintable(QStringLiteral("tile %1 stayed up").arg(first)));
        QVERIFY2(waitForSteady(second, &ScreenTile::IsFaceDown),
            qPrintable(QStringLiteral("tile %1 stayed up").arg(second)));
    }

    // Every number on exactly two tiles, and the board still shows all of them.
    std::map<ScreenTile, int> numbers;
    for (int i = 0; i < TileCount; ++i) {
        ++numbers[seen[i]];
        QVERIFY2(ScreenTile::Grab(m_x, m_window, i) == seen[i],
            qPrintable(QStringLiteral("tile %1 changed").arg(i)));
    }
    QCOMPARE(int(numbers.size()), TileCount / 2);
    for (const auto &[picture, tiles] : numbers)
        QCOMPARE(tiles, 2);

    qInfo("%d presses", presses);
    QVERIFY(presses >= TileCount);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_x.Title(m_window), QStringLiteral("You clicked %1 times").arg(presses), StepTimeoutMs);

    QVERIFY(key("q", true));
    QVERIFY2(m_program.waitForFinished(EndTimeoutMs), "still running after Ctrl+Q");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

PARVEX_PROGRAM_TEST_MAIN(E2eKeyboard, programPath)

#include "e2e_keyboard.moc"
