// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/label.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/game.h"
#include "support/mid_flip_child.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
constexpr int MismatchPauseMs = 500;

// Every pair but the last in index order, leaving the last pair face down.
std::pair<int, int> playAllButTheLastPair(Form1 &form)
{
    std::vector<int> order;
    for (int i = 0; i < TileCount; ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end())
            order.insert(order.end(), { i, Board::PartnerOf(form, i) });
    }
    for (std::size_t i = 0; i + 2 < order.size(); ++i)
        Board::Press(form, order[i]);
    return { order[order.size() - 2], order.back() };
}

// What a fresh deal must look like: every tile face down without a number and enabled, each
// number 1 to 18 on two tiles, no turn open, the name in the title and no tile counted.
// Returns an empty string when it does, or what is wrong.
QString freshBoardFault(const Form1 &form)
{
    const QImage faceDown = Board::FaceDownPicture();
    std::map<QString, int> numbers;
    for (int i = 0; i < TileCount; ++i) {
        const Tile *tile = form.Picture1(i);
        if (!tile->Enabled())
            return QStringLiteral("tile %1 disabled").arg(i);
        if (!Board::FaceDown(tile) || tile->FillColor() != TileBlue)
            return QStringLiteral("tile %1 not in the face-down look").arg(i);
        if (tile->Image() != faceDown)
            return QStringLiteral("tile %1 does not show the plain face-down disk").arg(i);
        ++numbers[tile->Tag()];
    }
    for (int n = 1; n <= TileCount / 2; ++n) {
        if (numbers[QString::number(n)] != 2)
            return QStringLiteral("number %1 not on two tiles").arg(n);
    }
    if (form.State().FirstOpen != FalseFlag || form.State().AllOpen != FalseFlag)
        return QStringLiteral("turn flags not reset");
    if (form.State().ClickCount != 0)
        return QStringLiteral("count %1").arg(form.State().ClickCount);
    if (form.windowTitle() != QLatin1String("Parvex"))
        return QStringLiteral("title \"%1\"").arg(form.windowTitle());
    return {};
}

// Posts a click on a widget from inside the next event pump, so that the program handles the
// click one pump later than a click posted now.
class LateClick : public QObject
{
public:
    explicit LateClick(QWidget *target)
        : m_target(target)
    {
    }
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        Board::PostClick(m_target);
        return true;
    }

private:
    QWidget *m_target;
};

// The child of the way-out test: presses a tile and, while it flips, clicks "Exit" or closes
// the window as its title bar would.
const MidFlipChild::Script WayOutMidFlip {
    [](Form1 &form) { return Board::Show(form); },
    [](Form1 &form) { Board::Press(form, 0); },
    [](Form1 &form, const QString &way) {
        if (way == QLatin1String("exit"))
            Board::PostClick(form.Label1());
        else
            QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
    },
};
} // namespace

class TestMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newGameAfterAWinDealsAFreshBoard();
    void newGameWithOneTileOpenStartsANewTurn();
    void newGameWhileTheWinSoundPlaysStopsIt();
    void newGameDuringATurnRunsWhenTheTurnEnds_data();
    void newGameDuringATurnRunsWhenTheTurnEnds();
    void wayOutMidFlipEndsTheProgramAtOnce_data();
    void wayOutMidFlipEndsTheProgramAtOnce();
};

// Catches a new game that leaves tiles locked, face up or numbered after a win, keeps the
// count in the title, or does not deal again.
void TestMenu::newGameAfterAWinDealsAFreshBoard()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    Board::PlayPerfectGame(g.form);
    QCOMPARE(g.form.windowTitle(), QStringLiteral("You clicked 36 times"));
    QStringList before;
    for (int i = 0; i < TileCount; ++i)
        before << g.tile(i)->Tag();
    g.player.Clear();

    Board::Click(g.form.lblNewGame());

    QCOMPARE(freshBoardFault(g.form), QString());
    QCOMPARE(g.player.Stops(), 1);
    QCOMPARE(g.player.Requests().size(), std::size_t(1));
    QCOMPARE(g.player.Requests().front().effect, NewGameSound);
    QVERIFY(g.player.Requests().front().played);
    QStringList after;
    for (int i = 0; i < TileCount; ++i)
        after << g.tile(i)->Tag();
    QVERIFY(after != before); // two equal deals of 36 tiles do not happen by chance

    // The new board plays to a win like the first.
    Board::PlayPerfectGame(g.form);
    QCOMPARE(g.form.windowTitle(), QStringLiteral("You clicked 36 times"));
}

// Catches a new game that leaves the open tile's number drawn, or the turn waiting for a
// second tile, so that the next press would be compared with the old open tile.
void TestMenu::newGameWithOneTileOpenStartsANewTurn()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    Board::Press(g.form, 3);
    QVERIFY(Board::FaceUp(g.tile(3)));

    Board::Click(g.form.lblNewGame());
    QCOMPARE(freshBoardFault(g.form), QString());

    const int a = 5;
    Board::Press(g.form, a);
    QCOMPARE(g.form.State().FirstOpen, TrueFlag);
    QCOMPARE(int(g.form.State().FirstIndex), a);
    QVERIFY(std::find(g.clock.Sleeps().begin(), g.clock.Sleeps().end(), MismatchPauseMs)
        == g.clock.Sleeps().end());
    QCOMPARE(g.tile(a)->Image(), Board::FaceUpPicture(g.tile(a)->Tag().toInt()));
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 1);
    QCOMPARE(g.count(), 1);

    Board::Press(g.form, Board::PartnerOf(g.form, a));
    QCOMPARE(Board::CountFaceUp(g.form), 2);
    QCOMPARE(g.count(), 2);
}

// Catches a new game that asks for its sound before stopping the win sound: the request
// would then be dropped and the new game would start silently.
void TestMenu::newGameWhileTheWinSoundPlaysStopsIt()
{
    Game g;
    QVERIFY(Board::Show(g.form));
    const auto [last, partner] = playAllButTheLastPair(g.form);
    Board::Press(g.form, last);
    // Frames of 16 ms, as with a coarse system timer: the last flip outlasts its sound, and
    // the win sound plays.
    g.clock.OnSleep([&](int) { g.clock.Advance(15); });
    Board::Press(g.form, partner);
    g.clock.OnSleep({});
    QCOMPARE(g.player.Playing(), WinSound);

    Board::Click(g.form.lblNewGame());

    QCOMPARE(g.player.Stops(), 1);
    QCOMPARE(g.player.Requests().back().effect, NewGameSound);
    QVERIFY(g.player.Requests().back().played);
    QCOMPARE(g.player.Playing(), NewGameSound);
    QCOMPARE(freshBoardFault(g.form), QString());
}

namespace
{
// Which press of a game the new game interrupts.
enum Turn { FirstTile, SecondMatching, SecondMismatched, WinningTile };
} // namespace

void TestMenu::newGameDuringATurnRunsWhenTheTurnEnds_data()
{
    // The click reaches the window at the event pump after the given pause of the pressed
    // tile's turn: frames sleep 1 ms each, the mismatch pause is the 50th sleep. A late click
    // arrives one pump later still.
    QTest::addColumn<int>("turn");
    QTest::addColumn<int>("atSleep");
    QTest::addColumn<bool>("late");
    QTest::newRow("first tile, frame 10") << int(Turn::FirstTile) << 10 << false;
    QTest::newRow("first tile, after the number is drawn") << int(Turn::FirstTile) << FlipFrames << false;
    QTest::newRow("matching second tile, frame 30") << int(Turn::SecondMatching) << 30 << false;
    QTest::newRow("mismatched second tile, frame 30") << int(Turn::SecondMismatched) << 30 << false;
    QTest::newRow("mismatch, the pump before the pause") << int(Turn::SecondMismatched) << FlipFrames << true;
    QTest::newRow("mismatch, during the pause") << int(Turn::SecondMismatched) << FlipFrames + 1 << false;
    QTest::newRow("mismatch, flip back frame 10") << int(Turn::SecondMismatched) << FlipFrames + 11 << false;
    QTest::newRow("winning tile, frame 10") << int(Turn::WinningTile) << 10 << false;
}

// Catches a new game that runs nested inside a turn: the turn would then carry on into the
// new board and leave a tile face up, numbered or enabled in the wrong state, or the count
// and title of the old game.
void TestMenu::newGameDuringATurnRunsWhenTheTurnEnds()
{
    QFETCH(int, turn);
    QFETCH(int, atSleep);
    QFETCH(bool, late);
    Game g;
    QVERIFY(Board::Show(g.form));

    int pressed = 0;
    switch (Turn(turn)) {
    case Turn::FirstTile:
        pressed = 0;
        break;
    case Turn::SecondMatching:
        Board::Press(g.form, 0);
        pressed = Board::PartnerOf(g.form, 0);
        break;
    case Turn::SecondMismatched:
        Board::Press(g.form, 0);
        pressed = Board::OtherNumberThan(g.form, 0);
        break;
    case Turn::WinningTile: {
        const auto [last, partner] = playAllButTheLastPair(g.form);
        Board::Press(g.form, last);
        pressed = partner;
        break;
    }
    }
    g.player.Clear();

    // Where the program was when the click reached "New Game".
    int clicks = 0;
    int enabledAtClick = -1;
    Flag firstOpenAtClick = 0;
    std::size_t sleepsAtClick = 0;
    const auto watch = connect(g.form.lblNewGame(), &Label::Click, this, [&] {
        ++clicks;
        enabledAtClick = Board::EnabledTiles(g.form);
        firstOpenAtClick = g.form.State().FirstOpen;
        sleepsAtClick = g.clock.Sleeps().size();
    });
    LateClick lateClick(g.form.lblNewGame());
    g.clock.ClearSleeps();
    g.clock.OnSleep([&](int) {
        if (int(g.clock.Sleeps().size()) != atSleep)
            return;
        if (late)
            lateClick.Post();
        else
            Board::PostClick(g.form.lblNewGame());
    });

    Board::Press(g.form, pressed);
    g.clock.OnSleep({});
    disconnect(watch);

    QCOMPARE(clicks, 1);
    QCOMPARE(enabledAtClick, 0); // the click came while the turn had the board locked
    QCOMPARE(sleepsAtClick, std::size_t(atSleep));
    if (late && turn == Turn::SecondMismatched)
        QCOMPARE(firstOpenAtClick, FalseFlag); // the reveal had ended: the pump before the pause

    QCOMPARE(freshBoardFault(g.form), QString());
    QCOMPARE(g.player.RequestCount(NewGameSound), 1);
    QCOMPARE(g.player.Requests().back().effect, NewGameSound);
    QVERIFY(g.player.Requests().back().played);
    QVERIFY(g.player.Stops() >= 1);

    // The next press opens a fresh turn, and its partner closes it.
    const int a = 7;
    Board::Press(g.form, a);
    QCOMPARE(g.form.State().FirstOpen, TrueFlag);
    QCOMPARE(int(g.form.State().FirstIndex), a);
    QCOMPARE(g.tile(a)->Image(), Board::FaceUpPicture(g.tile(a)->Tag().toInt()));
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 1);
    QCOMPARE(g.count(), 1);
    Board::Press(g.form, Board::PartnerOf(g.form, a));
    QCOMPARE(Board::CountFaceUp(g.form), 2);
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 2);
    QCOMPARE(g.count(), 2);
}

void TestMenu::wayOutMidFlipEndsTheProgramAtOnce_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Exit") << "exit";
    QTest::newRow("title-bar close") << "close";
}

// Catches a way out that lets the interrupted flip draw another frame, skips stopping the
// sound, or ends with a crash or a status other than 0.
void TestMenu::wayOutMidFlipEndsTheProgramAtOnce()
{
    QFETCH(QString, way);
    MidFlipChild::Check(way);
}

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = MidFlipChild::RunIfChild(argc, argv, WayOutMidFlip))
        return *status;
    QApplication app(argc, argv);
    TestMenu test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menu.moc"
