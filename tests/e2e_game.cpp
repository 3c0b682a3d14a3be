// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// A whole game of the built program on a real desktop of the test's own (a bare X server, openbox
// or weston: PARVEX_TEST_DESKTOP, see support/desktop.h), played with real pointer events (XTEST)
// and read from what the screen shows. The program's path is the first argument.

#include "support/desktop.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace
{
QString programPath;

constexpr int StartTimeoutMs = 15000;
constexpr int SettleTimeoutMs = 10000; // for one flip, or a mismatch's pause and flip back
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 2;
// A picture that has not changed for this long is final: the last frame of a flip stays on the
// screen for a refresh before the program goes on and unlocks the board, so a press at the
// first sight of it could find the tiles still locked.
constexpr int SteadyMs = 100;

constexpr int TileCount = 36;
constexpr int TileSize = 50; // pixels
constexpr quint32 Black = 0x000000; // as the screen shows it, 0xRRGGBB
constexpr quint32 Blue = 0x0000FF;
constexpr quint32 DarkBlue = 0x0000C0;
const QPoint ExitLabelAt(16 + 8, 376 + 6); // inside "Exit"

QPoint tileOrigin(int index)
{
    return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) };
}

// What one tile shows on the screen, row by row as 0xRRGGBB.
struct Picture {
    std::vector<quint32> pixels;
    quint32 at(int x, int y) const { return pixels[std::size_t(y * TileSize + x)]; }
    bool operator==(const Picture &) const = default;
    auto operator<=>(const Picture &) const = default;
};

std::optional<Picture> grabTile(const Desktop &x, Desktop::WindowId window, int index)
{
    const QImage image = x.Grab(window, QRect(tileOrigin(index), QSize(TileSize, TileSize)));
    if (image.isNull())
        return std::nullopt;
    Picture picture;
    picture.pixels.reserve(TileSize * TileSize);
    for (int y = 0; y < TileSize; ++y) {
        for (int x = 0; x < TileSize; ++x)
            picture.pixels.push_back(quint32(image.pixel(x, y) & 0xFFFFFF));
    }
    return picture;
}

// A resting disk fills the tile's width at its middle row; every flip frame but the last is
// narrower. The digits stand inside the disk, clear of the sampled fill at x = 8.
bool isResting(const Picture &p)
{
    return p.at(1, 25) != Black && p.at(48, 25) != Black;
}

bool hasInkInside(const Picture &p, quint32 fill)
{
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 40; ++x) {
            if (p.at(x, y) != fill)
                return true;
        }
    }
    return false;
}

bool isFaceUpWithNumber(const Picture &p)
{
    return isResting(p) && p.at(8, 25) == DarkBlue && hasInkInside(p, DarkBlue);
}

bool isFaceDown(const Picture &p)
{
    return isResting(p) && p.at(8, 25) == Blue && !hasInkInside(p, Blue);
}

} // namespace

class E2eGame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void wholeGameWithThePointerEndsWithTheCountOfPresses();

private:
    bool startProgram();
    bool press(int index, unsigned int button);
    std::optional<Picture> waitFor(int index, bool (*state)(const Picture &));

    QImage stableTitleBar(const QImage &changedFrom = QImage());

    Desktop m_x;
    QProcess m_program;
    Desktop::WindowId m_window = 0;
};

void E2eGame::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_game <path of parvex> [QtTest options]");
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
    qInfo("desktop: %s", qPrintable(m_x.Name()));
}

void E2eGame::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(EndTimeoutMs);
    }
}

bool E2eGame::startProgram()
{
    m_program.setProcessEnvironment(m_x.ProgramEnvironment());
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(programPath, {});
    if (!m_program.waitForStarted(StartTimeoutMs))
        return false;
    const std::optional<Desktop::WindowId> window = m_x.WaitForWindowOf(m_program, StartTimeoutMs);
    if (!window)
        return false;
    m_window = *window;
    return true;
}

// A real button press and release in the middle of a tile, through the X server.
bool E2eGame::press(int index, unsigned int button)
{
    return m_x.Click(m_window, tileOrigin(index) + QPoint(TileSize / 2, TileSize / 2), button);
}

// The tile's picture once it is in the given state and has stayed so for SteadyMs, or nothing
// in time.
std::optional<Picture> E2eGame::waitFor(int index, bool (*state)(const Picture &))
{
    const QDeadlineTimer deadline(SettleTimeoutMs);
    std::optional<Picture> last;
    QElapsedTimer steady;
    while (!deadline.hasExpired()) {
        const std::optional<Picture> now = grabTile(m_x, m_window, index);
        if (now && state(*now)) {
            if (!last || *last != *now) {
                last = now;
                steady.start();
            } else if (steady.elapsed() >= SteadyMs) {
                return now;
            }
        } else {
            last.reset();
        }
        QThread::msleep(PollMs);
    }
    return std::nullopt;
}

// Catches presses that the program loses or counts twice under real input, pairs that do not
// stay up, a count in the final title that is not the number of tiles turned, a title bar that
// does not show that count, and an "Exit" that does not end the program with status 0.
void E2eGame::wholeGameWithThePointerEndsWithTheCountOfPresses()
{
    QVERIFY2(startProgram(), "the program showed no window");
    for (int i = 0; i < TileCount; ++i)
        QVERIFY2(waitFor(i, isFaceDown), qPrintable(QStringLiteral("tile %1 not face down at start").arg(i)));
    QCOMPARE(m_x.Title(m_window), QStringLiteral("Parvex"));

    // Played with a perfect memory of every picture seen: a tile's face-up picture is the
    // same for the two tiles of a number and differs between numbers.
    std::map<int, Picture> seen;
    std::set<int> found;
    int presses = 0;
    const auto reveal = [&](int index) -> bool {
        const auto button = unsigned(1 + presses % 3); // left, middle and right all turn a tile
        if (!press(index, button))
            return false;
        ++presses;
        const std::optional<Picture> picture = waitFor(index, isFaceUpWithNumber);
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
    const auto unknown = [&](int except) {
        for (int i = 0; i < TileCount; ++i) {
            if (i != except && !seen.count(i))
                return i;
        }
        return -1;
    };

    // The title bar as it shows "Parvex" while the game goes on; the desktop's bar, if any.
    QImage playingBar;
    while (int(found.size()) < TileCount) {
        // A pair already seen on both tiles is taken at once.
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
        if (playingBar.isNull() && !m_x.TitleBar(m_window).isEmpty())
            playingBar = stableTitleBar();

        int second = knownPartner(first);
        if (second < 0)
            second = unknown(first);
        QVERIFY2(second >= 0, "no partner left to try");
        QVERIFY2(reveal(second), qPrintable(QStringLiteral("tile %1 did not turn up").arg(second)));

        if (seen[second] == seen[first]) {
            found.insert({ first, second });
            continue;
        }
        // A mismatch: both were shown above, and both turn back.
        QVERIFY2(waitFor(first, isFaceDown), qPrintable(QStringLiteral("tile %1 stayed up").arg(first)));
        QVERIFY2(waitFor(second, isFaceDown), qPrintable(QStringLiteral("tile %1 stayed up").arg(second)));
    }

    // Every number on exactly two tiles, and the board still shows all of them.
    std::map<Picture, int> numbers;
    for (int i = 0; i < TileCount; ++i) {
        ++numbers[seen[i]];
        QVERIFY2(grabTile(m_x, m_window, i) == seen[i], qPrintable(QStringLiteral("tile %1 changed").arg(i)));
    }
    QCOMPARE(int(numbers.size()), TileCount / 2);
    for (const auto &[picture, tiles] : numbers)
        QCOMPARE(tiles, 2);

    qInfo("%d presses", presses);
    const QString expected = QStringLiteral("You clicked %1 times").arg(presses);
    QTRY_COMPARE_WITH_TIMEOUT(m_x.Title(m_window), expected, SettleTimeoutMs);
    QVERIFY(presses >= TileCount);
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
QImage E2eGame::stableTitleBar(const QImage &changedFrom)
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

PARVEX_PROGRAM_TEST_MAIN(E2eGame, programPath)

#include "e2e_game.moc"
