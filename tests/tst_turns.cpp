// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/events.h"
#include "platform/label.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/game.h"
#include "support/images.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
constexpr int MismatchPauseMs = 500;
constexpr int FramePauseMs = 1;

int pauses(const FakeClock &clock)
{
    return int(std::count(clock.Sleeps().begin(), clock.Sleeps().end(), MismatchPauseMs));
}

// The first tile that is neither one of the given tiles nor their partners.
int apartFrom(const Form1 &form, std::vector<int> tiles)
{
    const std::size_t given = tiles.size();
    for (std::size_t i = 0; i < given; ++i)
        tiles.push_back(Board::PartnerOf(form, tiles[i]));
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        if (std::find(tiles.begin(), tiles.end(), i) == tiles.end())
            return i;
    }
    return -1;
}

// Everything a tile shows and carries, to tell that something left the board alone.
struct TileSnapshot {
    QImage image;
    OleColor fill;
    OleColor fore;
    bool enabled;
    bool operator==(const TileSnapshot &) const = default;
};

std::vector<TileSnapshot> snapshot(const Form1 &form)
{
    std::vector<TileSnapshot> tiles;
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        const Tile *tile = form.Picture1(i);
        tiles.push_back({ tile->Image(), tile->FillColor(), tile->ForeColor(), tile->Enabled() });
    }
    return tiles;
}

// Counts the repaints of two tiles and how many of them found the two pictures apart.
class PaintProbe : public QObject
{
public:
    PaintProbe(Tile *first, Tile *second)
        : m_first(first)
        , m_second(second)
    {
        first->installEventFilter(this);
        second->installEventFilter(this);
    }

    bool watching = false;
    int paints = 0;
    int apart = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (watching && event->type() == QEvent::Paint) {
            ++paints;
            if (m_first->Image() != m_second->Image())
                ++apart;
        }
        return false;
    }

private:
    Tile *m_first;
    Tile *m_second;
};
} // namespace

class TestTurns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void perfectGameEndsWithCountOf36AndEveryTileLocked_data();
    void perfectGameEndsWithCountOf36AndEveryTileLocked();
    void mismatchShowsBothNumbersForHalfASecondThenTurnsBack();
    void mismatchedPairTurnsBackInStep();
    void aTurnWaitsForTheScreenOnlyAfterNewPictures();
    void firstTileOfATurnCannotBePressedAgain();
    void pressOnABlackCornerChangesNothing_data();
    void pressOnABlackCornerChangesNothing();
    void everyMouseButtonRevealsATile_data();
    void everyMouseButtonRevealsATile();
    void pressesWhileATurnPlaysOutAreIgnored_data();
    void pressesWhileATurnPlaysOutAreIgnored();
    void iconShowsTheCountSoFarAndChangesNothingElse();
    void clickCountStopsAt32767();
    void pairsMatchOnlyOnIdenticalText_data();
    void pairsMatchOnlyOnIdenticalText();
};

void TestTurns::perfectGameEndsWithCountOf36AndEveryTileLocked_data()
{
    QTest::addColumn<int>("frameMs");
    QTest::addColumn<bool>("winSounds");
    // Frames of 1 ms: the last tile's flip sound outlasts its flip, so the win sound is dropped.
    QTest::newRow("fast frames") << 1 << false;
    // Frames of 16 ms, as with a coarse system timer: the flip sound has ended by the win.
    QTest::newRow("slow frames") << 16 << true;
}

// Catches a wrong count or title at the win, a tile left enabled or face down, a missing win
// sound, or a win sound that cuts into a flip sound still playing.
void TestTurns::perfectGameEndsWithCountOf36AndEveryTileLocked()
{
    QFETCH(int, frameMs);
    QFETCH(bool, winSounds);
    Game g;
    QVERIFY(Board::Show(g.form));
    g.clock.OnSleep([&](int ms) {
        if (ms == FramePauseMs)
            g.clock.Advance(frameMs - FramePauseMs);
    });

    // Every pair in index order; before the very last press every sound has long ended, so
    // that press's flip sound plays.
    std::vector<int> order;
    for (int i = 0; i < TileCount; ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end())
            order.insert(order.end(), { i, Board::PartnerOf(g.form, i) });
    }
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        Board::Press(g.form, order[i]);
    g.clock.Advance(1000);
    Board::Press(g.form, order.back());
    QCOMPARE(g.player.Requests()[g.player.Requests().size() - 2].effect, FlipSound);
    QVERIFY(g.player.Requests()[g.player.Requests().size() - 2].played);

    QCOMPARE(g.form.windowTitle(), QStringLiteral("You clicked 36 times"));
    QCOMPARE(g.count(), 36);
    for (int i = 0; i < TileCount; ++i) {
        QVERIFY2(Board::FaceUp(g.tile(i)), qPrintable(QString::number(i)));
        QVERIFY2(!g.tile(i)->Enabled(), qPrintable(QString::number(i)));
        QCOMPARE(g.tile(i)->Image(), Board::FaceUpPicture(g.number(i)));
    }
    QCOMPARE(g.player.RequestCount(FlipSound), 36);
    QCOMPARE(g.player.RequestCount(WinSound), 1);
    QCOMPARE(g.player.Requests().back().effect, WinSound);
    QCOMPARE(g.player.Requests().back().played, winSounds);
    QCOMPARE(pauses(g.clock), 0);

    // The board stays locked after the win.
    const auto before = snapshot(g.form);
    const std::size_t requested = g.player.Requests().size();
    Board::Press(g.form, 7);
    QCOMPARE(g.count(), 36);
    QCOMPARE(g.player.Requests().size(), requested);
    QVERIFY(snapshot(g.form) == before);
    QCOMPARE(g.form.windowTitle(), QStringLiteral("You clicked 36 times"));
}

// Catches a pause that does not show both numbers, a missing or doubled pause, a flip-back
// sound out of place, and tiles that stay locked or face up after a mismatch.
void TestTurns::mismatchShowsBothNumbersForHalfASecondThenTurnsBack()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 0;
    const int b = Board::OtherNumberThan(g.form, a);

    QImage atPauseA, atPauseB;
    int enabledAtPause = -1;
    std::size_t requestsAtPause = 0;
    g.clock.OnSleep([&](int ms) {
        if (ms != MismatchPauseMs)
            return;
        atPauseA = g.tile(a)->Image();
        atPauseB = g.tile(b)->Image();
        enabledAtPause = Board::EnabledTiles(g.form);
        requestsAtPause = g.player.Requests().size();
    });

    Board::Press(g.form, a);
    QCOMPARE(pauses(g.clock), 0);
    Board::Press(g.form, b);

    QCOMPARE(pauses(g.clock), 1);
    QCOMPARE(atPauseA, Board::FaceUpPicture(g.number(a)));
    QCOMPARE(atPauseB, Board::FaceUpPicture(g.number(b)));
    QCOMPARE(enabledAtPause, 0);

    // The flip-back sound comes after the pause, and by then the flip sound has ended.
    QCOMPARE(g.player.RequestCount(FlipBackSound), 1);
    QVERIFY(requestsAtPause < g.player.Requests().size());
    QCOMPARE(g.player.Requests()[requestsAtPause].effect, FlipBackSound);
    QVERIFY(g.player.Requests()[requestsAtPause].played);

    QCOMPARE(g.tile(a)->Image(), Board::FaceDownPicture());
    QCOMPARE(g.tile(b)->Image(), Board::FaceDownPicture());
    QVERIFY(Board::FaceDown(g.tile(a)));
    QVERIFY(Board::FaceDown(g.tile(b)));
    QCOMPARE(Board::EnabledTiles(g.form), TileCount);
    QCOMPARE(g.form.State().FirstOpen, FalseFlag);
    QCOMPARE(g.count(), 2);
    QCOMPARE(g.form.windowTitle(), QStringLiteral("Parvex"));

    // Both take presses again: the second one opens a new turn.
    Board::Press(g.form, b);
    QVERIFY(Board::FaceUp(g.tile(b)));
    QCOMPARE(g.count(), 3);
    QCOMPARE(g.form.State().FirstOpen, TrueFlag);
    QCOMPARE(pauses(g.clock), 1);
}

// Catches a reveal whose number is not waited onto the screen before the board unlocks, and
// waits in pumps that send nothing (after each sound request, before the mismatch pause) or
// for a picture the event loop sent before the press: each would cost the player a refresh.
void TestTurns::aTurnWaitsForTheScreenOnlyAfterNewPictures()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 0;
    const int b = Board::OtherNumberThan(g.form, a);
    using Kind = FakeClock::Step::Kind;
    const FakeClock::Step present { Kind::Present, 0, g.form.windowHandle() };
    const FakeClock::Step frame { Kind::Sleep, FramePauseMs, nullptr };
    const FakeClock::Step pause { Kind::Sleep, MismatchPauseMs, nullptr };
    std::vector<FakeClock::Step> flip;
    for (int i = 0; i < FlipFrames; ++i)
        flip.insert(flip.end(), { present, frame });

    // A picture the event loop sent before the press is the screen's own business.
    PumpEvents();
    g.clock.ClearSteps();
    g.form.update();
    QCoreApplication::processEvents();

    // A reveal: each frame waited for and paused after, then the number waited for.
    QImage atNumber;
    int enabledAtNumber = -1;
    g.clock.OnPresent([&](QWindow *) {
        atNumber = g.tile(a)->Image();
        enabledAtNumber = Board::EnabledTiles(g.form);
    });
    Board::Press(g.form, a);
    std::vector<FakeClock::Step> expected = flip;
    expected.push_back(present);
    QVERIFY(g.clock.Steps() == expected);
    QCOMPARE(atNumber, Board::FaceUpPicture(g.number(a)));
    QCOMPARE(enabledAtNumber, 0);
    g.clock.OnPresent({});

    // A mismatch: the second reveal, the pause with no wait before it, and the flip back.
    Board::Press(g.form, b);
    expected.insert(expected.end(), flip.begin(), flip.end());
    expected.push_back(present);
    expected.push_back(pause);
    expected.insert(expected.end(), flip.begin(), flip.end());
    QVERIFY(g.clock.Steps() == expected);
}

// Catches a pair that turns back one after the other: each frame must draw both tiles before
// the window is repainted.
void TestTurns::mismatchedPairTurnsBackInStep()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 0;
    const int b = Board::OtherNumberThan(g.form, a);
    PaintProbe probe(g.tile(a), g.tile(b));

    int frame = 0;
    int framesApart = 0;
    g.clock.OnSleep([&](int ms) {
        if (ms == MismatchPauseMs) {
            probe.watching = true;
            return;
        }
        if (!probe.watching)
            return;
        ++frame;
        const QImage expected
            = Images::FlipFrame(frame, frame < FlipTurnFrame ? Look::FaceUp : Look::FaceDown);
        if (g.tile(a)->Image() != expected || g.tile(b)->Image() != expected)
            ++framesApart;
    });

    Board::Press(g.form, a);
    Board::Press(g.form, b);

    QCOMPARE(frame, FlipFrames);
    QCOMPARE(framesApart, 0);
    QVERIFY2(probe.paints >= 2 * FlipFrames, qPrintable(QString::number(probe.paints)));
    QCOMPARE(probe.apart, 0);
}

// Catches a first tile that stays enabled and so could be "matched" with itself.
void TestTurns::firstTileOfATurnCannotBePressedAgain()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    Board::Press(g.form, 4);

    QVERIFY(!g.tile(4)->Enabled());
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 1);
    const auto before = snapshot(g.form);

    Board::Press(g.form, 4);

    QCOMPARE(g.count(), 1);
    QCOMPARE(g.player.RequestCount(FlipSound), 1);
    QCOMPARE(g.form.State().FirstOpen, TrueFlag);
    QCOMPARE(int(g.form.State().FirstIndex), 4);
    QVERIFY(snapshot(g.form) == before);
    QCOMPARE(g.tile(4)->Image(), Board::FaceUpPicture(g.number(4)));
}

void TestTurns::pressOnABlackCornerChangesNothing_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("secondOfTurn");
    QTest::newRow("top left, first tile of a turn") << QPoint(0, 0) << false;
    QTest::newRow("bottom right, first tile of a turn") << QPoint(49, 49) << false;
    QTest::newRow("top right, second tile of a turn") << QPoint(49, 0) << true;
    QTest::newRow("bottom left, second tile of a turn") << QPoint(0, 49) << true;
}

// Catches a hit test that runs after the title, the sound or the count have changed, or that
// lets a corner press reveal the tile.
void TestTurns::pressOnABlackCornerChangesNothing()
{
    QFETCH(QPoint, at);
    QFETCH(bool, secondOfTurn);
    Game g;
    QVERIFY(Board::Show(g.form));
    if (secondOfTurn)
        Board::Press(g.form, 0);
    const int target = Board::OtherNumberThan(g.form, 0);
    Board::Click(g.form.Image1(), QPoint(16, 16)); // the title then differs from "Parvex"
    const QString title = g.form.windowTitle();
    const auto before = snapshot(g.form);
    const GameState state = g.form.State();
    const std::size_t requested = g.player.Requests().size();
    const std::size_t slept = g.clock.Sleeps().size();

    Board::Press(g.form, target, Qt::LeftButton, at);

    QCOMPARE(g.form.windowTitle(), title);
    QVERIFY(snapshot(g.form) == before);
    QCOMPARE(g.count(), state.ClickCount);
    QCOMPARE(g.form.State().FirstOpen, state.FirstOpen);
    QCOMPARE(g.player.Requests().size(), requested);
    QCOMPARE(g.clock.Sleeps().size(), slept);
}

void TestTurns::everyMouseButtonRevealsATile_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// Catches a handler that only answers the left button.
void TestTurns::everyMouseButtonRevealsATile()
{
    QFETCH(Qt::MouseButton, button);
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 9;
    const int b = Board::PartnerOf(g.form, a);

    Board::Press(g.form, a, button);
    QCOMPARE(g.tile(a)->Image(), Board::FaceUpPicture(g.number(a)));
    QCOMPARE(g.count(), 1);
    Board::Press(g.form, b, button);

    QCOMPARE(g.tile(b)->Image(), Board::FaceUpPicture(g.number(b)));
    QCOMPARE(g.count(), 2);
    QCOMPARE(g.player.RequestCount(FlipSound), 2);
    QVERIFY(!g.tile(a)->Enabled());
    QVERIFY(!g.tile(b)->Enabled());
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 2);
}

void TestTurns::pressesWhileATurnPlaysOutAreIgnored_data()
{
    // A press on another face-down tile reaches the window at the pump after the given
    // pause of the turn: frames sleep 1 ms each, the mismatch pause is the 50th sleep.
    QTest::addColumn<bool>("secondOfTurn");
    QTest::addColumn<int>("atSleep");
    QTest::newRow("first tile, frame 10") << false << 10;
    QTest::newRow("first tile, after its last frame") << false << FlipFrames;
    QTest::newRow("second tile, frame 10") << true << 10;
    QTest::newRow("second tile, after its last frame") << true << FlipFrames;
    QTest::newRow("mismatch pause") << true << FlipFrames + 1;
    QTest::newRow("flip back, frame 10") << true << FlipFrames + 11;
}

// Catches a tile that takes input while another flips or waits to turn back: the press would
// start a reveal nested inside the running one.
void TestTurns::pressesWhileATurnPlaysOutAreIgnored()
{
    QFETCH(bool, secondOfTurn);
    QFETCH(int, atSleep);
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 0;
    const int b = Board::OtherNumberThan(g.form, a);
    const int c = apartFrom(g.form, { a, b });
    if (secondOfTurn)
        Board::Press(g.form, a);

    int sleeps = 0;
    int enabledSeen = 0;
    g.clock.OnSleep([&](int) {
        ++sleeps;
        enabledSeen += Board::EnabledTiles(g.form);
        if (sleeps == atSleep)
            Board::PostPress(g.tile(c));
    });
    Board::Press(g.form, secondOfTurn ? b : a);
    g.clock.OnSleep({});

    QVERIFY(sleeps >= atSleep);
    QCOMPARE(enabledSeen, 0);
    QCOMPARE(g.tile(c)->Image(), Board::FaceDownPicture());
    QCOMPARE(g.count(), secondOfTurn ? 2 : 1);
    QCOMPARE(g.player.RequestCount(FlipSound), secondOfTurn ? 2 : 1);

    // Once the turn is over the same tile takes the press.
    QVERIFY(g.tile(c)->Enabled());
    Board::Press(g.form, c);
    QCOMPARE(g.count(), secondOfTurn ? 3 : 2);
    QCOMPARE(g.player.RequestCount(FlipSound), secondOfTurn ? 3 : 2);
}

// Catches an icon click that changes more than the title, a count that includes the press
// still being played out, and a counted press that leaves the count in the title.
void TestTurns::iconShowsTheCountSoFarAndChangesNothingElse()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 0;
    const int b = Board::OtherNumberThan(g.form, a);
    const int c = apartFrom(g.form, { a, b });
    Board::Press(g.form, a);
    Board::Press(g.form, b);
    Board::Press(g.form, c);
    const auto before = snapshot(g.form);
    const std::size_t requested = g.player.Requests().size();
    const std::size_t slept = g.clock.Sleeps().size();

    Board::Click(g.form.Image1(), QPoint(16, 16));

    QCOMPARE(g.form.windowTitle(), Board::CountTitle(3));
    QVERIFY(snapshot(g.form) == before);
    QCOMPARE(g.count(), 3);
    QCOMPARE(g.form.State().FirstOpen, TrueFlag);
    QCOMPARE(int(g.form.State().FirstIndex), c);
    QCOMPARE(g.player.Requests().size(), requested);
    QCOMPARE(g.clock.Sleeps().size(), slept);

    // The next counted press brings the name back.
    const int d = Board::PartnerOf(g.form, c);
    Board::Press(g.form, d);
    QCOMPARE(g.form.windowTitle(), QStringLiteral("Parvex"));
    QCOMPARE(g.count(), 4);

    // A click on the icon while a tile flips shows the count without that press.
    int sleeps = 0;
    g.clock.OnSleep([&](int) {
        if (++sleeps == 10)
            Board::PostClick(g.form.Image1(), QPoint(16, 16));
    });
    Board::Press(g.form, a);
    g.clock.OnSleep({});
    QCOMPARE(g.form.windowTitle(), Board::CountTitle(4));
    QCOMPARE(g.count(), 5);

    // After the win the icon shows the final count, and the board stays locked.
    Board::Press(g.form, Board::PartnerOf(g.form, a));
    Board::PlayPerfectGame(g.form);
    const int final = g.count();
    QCOMPARE(final, 38);
    QCOMPARE(g.form.windowTitle(), Board::CountTitle(final));
    const auto won = snapshot(g.form);
    Board::Click(g.form.Image1(), QPoint(16, 16));
    QCOMPARE(g.form.windowTitle(), Board::CountTitle(final));
    QVERIFY(snapshot(g.form) == won);
    QCOMPARE(Board::EnabledTiles(g.form), 0);
}

// Catches a count that wraps past the top of its 16-bit range into a negative number.
void TestTurns::clickCountStopsAt32767()
{
    constexpr int Top = std::numeric_limits<std::int16_t>::max();
    Game g;
    QVERIFY(Board::Show(g.form));
    const int a = 0;
    const int b = Board::OtherNumberThan(g.form, a);
    // 32,765 real presses would take over a minute of flips; the window's own game state is
    // set to that count instead.
    const_cast<GameState &>(g.form.State()).ClickCount = Top - 2;

    Board::Press(g.form, a);
    QCOMPARE(g.count(), Top - 1);
    Board::Press(g.form, b);
    QCOMPARE(g.count(), Top);
    Board::Press(g.form, a);
    QCOMPARE(g.count(), Top);
    Board::Press(g.form, b);
    QCOMPARE(g.count(), Top);
    QCOMPARE(g.tile(a)->Image(), Board::FaceDownPicture());
    QCOMPARE(g.tile(b)->Image(), Board::FaceDownPicture());
    QCOMPARE(Board::EnabledTiles(g.form), TileCount);

    Board::Click(g.form.Image1(), QPoint(16, 16));
    QCOMPARE(g.form.windowTitle(), Board::CountTitle(Top));

    // The game still plays to its end and reports the top count.
    Board::PlayPerfectGame(g.form);
    QCOMPARE(Board::CountFaceUp(g.form), TileCount);
    QCOMPARE(g.count(), Top);
    QCOMPARE(g.form.windowTitle(), Board::CountTitle(Top));
}

void TestTurns::pairsMatchOnlyOnIdenticalText_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("match");
    QTest::newRow("same text") << "7"
                               << "7" << true;
    QTest::newRow("two digits") << "12"
                                << "12" << true;
    QTest::newRow("leading zero") << "7"
                                  << "07" << false;
    QTest::newRow("leading blank") << "7"
                                   << " 7" << false;
    QTest::newRow("trailing blank") << "12"
                                    << "12 " << false;
    QTest::newRow("plus sign") << "+3"
                               << "3" << false;
}

// Catches a comparison of the numbers the texts stand for instead of the texts themselves.
void TestTurns::pairsMatchOnlyOnIdenticalText()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, match);
    Game g;
    QVERIFY(Board::Show(g.form));
    g.tile(0)->SetTag(first);
    g.tile(1)->SetTag(second);

    Board::Press(g.form, 0);
    Board::Press(g.form, 1);

    QCOMPARE(pauses(g.clock), match ? 0 : 1);
    QCOMPARE(g.player.RequestCount(FlipBackSound), match ? 0 : 1);
    QCOMPARE(Board::FaceUp(g.tile(0)), match);
    QCOMPARE(Board::FaceUp(g.tile(1)), match);
    QCOMPARE(g.tile(0)->Enabled(), !match);
    QCOMPARE(g.tile(1)->Enabled(), !match);
}

QTEST_MAIN(TestTurns)
#include "tst_turns.moc"
