// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The keyboard's way into the real window: keys go through the window system's path to the
// focused widget, and keys meant to arrive during a turn are typed from inside the program's
// next event pump, as a real key would be handled there.

#include "app/form1.h"
#include "app/layout.h"
#include "platform/label.h"
#include "support/board.h"
#include "support/fake_clock.h"
#include "support/game.h"
#include "support/images.h"
#include "support/mid_flip_child.h"
#include "support/recording_player.h"
#include "tiles/tile.h"

#include <QApplication>
#include <QKeySequence>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QWindow>

namespace
{
constexpr QRgb ScreenMark = qRgb(255, 255, 0); // the keyboard's mark, yellow
constexpr QRgb ScreenBlack = qRgb(0, 0, 0);

// "Right Down*3 Ctrl+N": keys by their names, a count after * repeating one.
QList<QKeyCombination> Keys(const QString &text)
{
    QList<QKeyCombination> keys;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(QLatin1Char('*'));
        const QKeySequence sequence(parts.front());
        Q_ASSERT(sequence.count() == 1);
        for (int i = 0; i < (parts.size() > 1 ? parts.back().toInt() : 1); ++i)
            keys << sequence[0];
    }
    return keys;
}

// Typed through the window, so each key reaches whatever has the focus when it arrives.
void Type(Form1 &form, const QString &text)
{
    for (const QKeyCombination key : Keys(text))
        QTest::keyClick(form.windowHandle(), key.key(), key.keyboardModifiers());
}

bool ShowActive(Form1 &form)
{
    return Board::Show(form) && QTest::qWaitForWindowActive(&form);
}

// Keys typed from inside the program's next event pump, nested in whatever runs then.
class KeysAtNextPump : public QObject
{
public:
    explicit KeysAtNextPump(Form1 &form)
        : m_form(form)
    {
    }
    void Post(const QString &keys)
    {
        m_keys = keys;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        Type(m_form, m_keys);
        return true;
    }

private:
    Form1 &m_form;
    QString m_keys;
};

// Where the mark around a focus stop must lie: a frame of width pixels, one pixel clear of it.
QRegion Ring(const QRect &around, int width)
{
    const QRect inner = around.adjusted(-1, -1, 1, 1);
    return QRegion(inner.adjusted(-width, -width, width, width)).subtracted(QRegion(inner));
}

// The pixels in which two pictures of the window differ.
QRegion Difference(const QImage &a, const QImage &b)
{
    QRegion differ;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                differ += QRect(x, y, 1, 1);
        }
    }
    return differ;
}

// Whether two regions hold the same pixels; QRegion compares the rectangles that make them up.
bool SamePixels(const QRegion &a, const QRegion &b)
{
    return a.xored(b).isEmpty();
}

int PixelCount(const QRegion &region)
{
    int pixels = 0;
    for (const QRect &rect : region)
        pixels += rect.width() * rect.height();
    return pixels;
}

int FocusedTiles(const Form1 &form)
{
    int focused = 0;
    for (int i = 0; i < TileCount; ++i)
        focused += form.Picture1(i)->Focused() ? 1 : 0;
    return focused;
}

// The child of the way-out test: presses the top left tile with Space and, while it flips,
// types the given keys.
const MidFlipChild::Script KeysMidFlip {
    ShowActive,
    [](Form1 &form) { Type(form, QStringLiteral("Space")); },
    [](Form1 &form, const QString &keys) {
        auto *typist = new KeysAtNextPump(form);
        typist->setParent(&form);
        typist->Post(keys);
    },
};
} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Catches a cursor that wraps to the next row or off the board, mixes rows and columns, or
    // does not start on the top left tile.
    void arrowsHomeAndEndMoveTheCursor_data();
    void arrowsHomeAndEndMoveTheCursor();
    // Catches a key press that reaches the rules otherwise than a left press at the disk's
    // centre would: another tile, no count, no sound, no number.
    void spaceOrEnterPressesTheCursorTile_data();
    void spaceOrEnterPressesTheCursorTile();
    // Catches a key that presses a tile which takes no presses: face up, found, after the win,
    // or while a turn plays out (where a second reveal would run inside the first).
    void pressesThatDoNotCount_data();
    void pressesThatDoNotCount();
    // Catches Ctrl+N that deals in the middle of a turn, misses a focused label, or leaves the
    // cursor where it was on the old board.
    void newGameKeyDealsOnceTheTurnHasEnded_data();
    void newGameKeyDealsOnceTheTurnHasEnded();
    // Catches a way out by keys that lets the flip draw another frame, skips stopping the
    // sound, or ends with a status other than 0.
    void wayOutByKeysMidFlipEndsAtOnce_data();
    void wayOutByKeysMidFlipEndsAtOnce();
    // Catches a focus chain that skips or adds a stop, and Space or Enter on a label that does
    // not act as its click.
    void tabMovesAmongBoardMenuAndIcon_data();
    void tabMovesAmongBoardMenuAndIcon();
    // Catches anything drawn for the keyboard before a key: a mark, a focus rectangle, a
    // change of palette on activation.
    void windowIsUnchangedBeforeAnyKey();
    // Catches a mark drawn into a tile's or a label's own pixels (where the hit test and the
    // player read them), around the wrong stop, or in another colour.
    void markFramesTheFocusInTheGap_data();
    void markFramesTheFocusInTheGap();
    // Catches a mark that stays for a mouse player, or leaves pixels behind when it goes.
    void mouseMoveOrPressHidesTheMark_data();
    void mouseMoveOrPressHidesTheMark();
};

void TestKeyboard::arrowsHomeAndEndMoveTheCursor_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("index");
    QTest::newRow("start") << "" << 0;
    QTest::newRow("right") << "Right" << 1;
    QTest::newRow("left edge") << "Left" << 0;
    QTest::newRow("top edge") << "Up" << 0;
    QTest::newRow("down") << "Down" << 6;
    QTest::newRow("right, then back") << "Right*3 Left" << 2;
    QTest::newRow("right edge") << "Right*9" << 5;
    QTest::newRow("no wrap from the end of a row") << "Down End Right" << 11;
    QTest::newRow("no wrap from the start of a row") << "Down*2 Left" << 12;
    QTest::newRow("bottom edge") << "Down*9" << 30;
    QTest::newRow("end of the row") << "Down*2 End" << 17;
    QTest::newRow("home of the row") << "Down*2 Right*3 Home" << 12;
    QTest::newRow("bottom right corner") << "End Down*5 Right Down" << 35;
    QTest::newRow("up from the bottom right") << "End Down*5 Up" << 29;
}

void TestKeyboard::arrowsHomeAndEndMoveTheCursor()
{
    QFETCH(QString, keys);
    QFETCH(int, index);
    Game g;
    QVERIFY(ShowActive(g.form));
    Type(g.form, keys);
    QCOMPARE(g.form.CursorIndex(), index);
    QVERIFY(g.tile(index)->Focused());
    QCOMPARE(FocusedTiles(g.form), 1);
    // Moving presses nothing.
    QCOMPARE(g.count(), 0);
    QVERIFY(g.player.Requests().empty());
    QCOMPARE(Board::CountFaceUp(g.form), 0);
}

void TestKeyboard::spaceOrEnterPressesTheCursorTile_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("index");
    QTest::newRow("Space") << "Space" << 0;
    QTest::newRow("Return") << "Down Right Return" << 7;
    QTest::newRow("keypad Enter") << "End Down*5 Enter" << 35;
    QTest::newRow("Shift+Space") << "Right Shift+Space" << 1;
}

void TestKeyboard::spaceOrEnterPressesTheCursorTile()
{
    QFETCH(QString, keys);
    QFETCH(int, index);
    Game g;
    QVERIFY(ShowActive(g.form));
    g.form.setWindowTitle(QStringLiteral("You clicked 0 times")); // as after a click on the icon

    Type(g.form, keys);

    QCOMPARE(g.count(), 1);
    QCOMPARE(Board::CountFaceUp(g.form), 1);
    QCOMPARE(g.tile(index)->Image(), Board::FaceUpPicture(g.number(index)));
    QCOMPARE(g.form.State().FirstOpen, TrueFlag);
    QCOMPARE(int(g.form.State().FirstIndex), index);
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 1);
    QCOMPARE(g.player.RequestCount(FlipSound), 1);
    QCOMPARE(g.form.windowTitle(), QStringLiteral("Parvex"));
    QCOMPARE(g.clock.Sleeps(), std::vector<int>(FlipFrames, 1));

    // Its partner, found by keys, ends the turn as a pair.
    const int partner = Board::PartnerOf(g.form, index);
    Type(g.form,
        QStringLiteral("Up*5 Home Down*%1 Right*%2 Space")
            .arg(partner / TileColumns)
            .arg(partner % TileColumns));
    QCOMPARE(g.count(), 2);
    QVERIFY(Board::FaceUp(g.tile(partner)));
    QCOMPARE(Board::EnabledTiles(g.form), TileCount - 2);
}

namespace
{
enum class Moment { FirstTileAgain, FoundPair, AfterTheWin, DuringAReveal, DuringAFlipBack };
} // namespace

void TestKeyboard::pressesThatDoNotCount_data()
{
    QTest::addColumn<int>("moment");
    QTest::newRow("the open first tile of the turn") << int(Moment::FirstTileAgain);
    QTest::newRow("a tile of a found pair") << int(Moment::FoundPair);
    QTest::newRow("any tile after the win") << int(Moment::AfterTheWin);
    QTest::newRow("another tile while one turns up") << int(Moment::DuringAReveal);
    QTest::newRow("a tile of a pair that turns back") << int(Moment::DuringAFlipBack);
}

void TestKeyboard::pressesThatDoNotCount()
{
    QFETCH(int, moment);
    Game g;
    QVERIFY(ShowActive(g.form));
    Form1 &form = g.form;
    KeysAtNextPump typist(form);
    const int partner = Board::PartnerOf(form, 0);

    int before = 0;
    switch (Moment(moment)) {
    case Moment::FirstTileAgain:
        Type(form, QStringLiteral("Space"));
        before = 1;
        Type(form, QStringLiteral("Space Return"));
        break;
    case Moment::FoundPair: {
        Board::Press(form, 0);
        Board::Press(form, partner);
        before = 2;
        Type(form, QStringLiteral("Space"));
        break;
    }
    case Moment::AfterTheWin:
        Board::PlayPerfectGame(form);
        before = TileCount;
        Type(form, QStringLiteral("Space End Down*5 Space"));
        QCOMPARE(form.windowTitle(), Board::CountTitle(TileCount));
        break;
    case Moment::DuringAReveal:
        // While tile 0 turns up the cursor moves to its partner, and Space is pressed there.
        g.clock.OnSleep([&](int) {
            if (g.clock.Sleeps().size() == 10)
                typist.Post(QStringLiteral("Down*%1 Right*%2 Space")
                                .arg(partner / TileColumns)
                                .arg(partner % TileColumns));
        });
        Type(form, QStringLiteral("Space"));
        g.clock.OnSleep({});
        QCOMPARE(form.CursorIndex(), partner);
        before = 1;
        break;
    case Moment::DuringAFlipBack: {
        // The second tile of a mismatch, pressed again while the pair turns back.
        const int other = Board::OtherNumberThan(form, 0);
        Board::Press(form, 0);
        Type(form, QStringLiteral("Down*%1 Right*%2").arg(other / TileColumns).arg(other % TileColumns));
        g.clock.ClearSleeps();
        g.clock.OnSleep([&](int) {
            if (g.clock.Sleeps().size() == FlipFrames + 1 + 10) // frame 10 of the flip back
                typist.Post(QStringLiteral("Space"));
        });
        Type(form, QStringLiteral("Space"));
        g.clock.OnSleep({});
        QVERIFY(Board::FaceDown(g.tile(other)));
        before = 2;
        break;
    }
    }

    QCOMPARE(g.count(), before);
    QCOMPARE(g.player.RequestCount(FlipSound), before);
    if (Moment(moment) == Moment::DuringAReveal) {
        // The partner was not turned; now that the turn has ended, it is, and the pair found.
        QVERIFY(Board::FaceDown(g.tile(partner)));
        Type(form, QStringLiteral("Space"));
        QCOMPARE(g.count(), 2);
        QVERIFY(Board::FaceUp(g.tile(partner)));
        QCOMPARE(Board::EnabledTiles(form), TileCount - 2);
    }
}

void TestKeyboard::newGameKeyDealsOnceTheTurnHasEnded_data()
{
    QTest::addColumn<bool>("midFlip");
    QTest::addColumn<QString>("focus"); // Tabs typed first
    QTest::newRow("between turns") << false << "";
    QTest::newRow("between turns, focus on Exit") << false << "Tab*2";
    QTest::newRow("while the second tile turns up") << true << "";
    QTest::newRow("while the second tile turns up, focus on the icon") << true << "Tab*3";
}

void TestKeyboard::newGameKeyDealsOnceTheTurnHasEnded()
{
    QFETCH(bool, midFlip);
    QFETCH(QString, focus);
    Game g;
    QVERIFY(ShowActive(g.form));
    Form1 &form = g.form;
    KeysAtNextPump typist(form);
    const int other = Board::OtherNumberThan(form, 0);
    Board::Press(form, 0);
    Type(form, QStringLiteral("Down*%1 Right*%2").arg(other / TileColumns).arg(other % TileColumns));
    QVERIFY(form.CursorIndex() != 0);
    Type(form, focus);
    g.player.Clear();

    if (midFlip) {
        int enabledAtKey = -1;
        g.clock.ClearSleeps();
        g.clock.OnSleep([&](int) {
            if (g.clock.Sleeps().size() != 10)
                return;
            enabledAtKey = Board::EnabledTiles(form);
            typist.Post(QStringLiteral("Ctrl+N"));
        });
        Board::Press(form, other);
        g.clock.OnSleep({});
        QCOMPARE(enabledAtKey, 0); // it came while the turn had the board locked
    } else {
        Type(form, QStringLiteral("Ctrl+N"));
    }

    QCOMPARE(g.player.RequestCount(NewGameSound), 1);
    QCOMPARE(g.player.Requests().back().effect, NewGameSound);
    QCOMPARE(Board::CountFaceUp(form), 0);
    QCOMPARE(Board::EnabledTiles(form), TileCount);
    QCOMPARE(g.count(), 0);
    QCOMPARE(form.State().FirstOpen, FalseFlag);
    QCOMPARE(form.CursorIndex(), 0);
    for (int i = 0; i < TileCount; ++i)
        QCOMPARE(g.tile(i)->Image(), Board::FaceDownPicture());
}

void TestKeyboard::wayOutByKeysMidFlipEndsAtOnce_data()
{
    QTest::addColumn<QString>("keys");
    QTest::newRow("Ctrl+Q") << "Ctrl+Q";
    QTest::newRow("Space on Exit") << "Tab*2 Space";
    QTest::newRow("Enter on Exit, reached backwards") << "Shift+Tab*2 Return";
}

void TestKeyboard::wayOutByKeysMidFlipEndsAtOnce()
{
    QFETCH(QString, keys);
    MidFlipChild::Check(keys);
}

void TestKeyboard::tabMovesAmongBoardMenuAndIcon_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focus"); // "board" or the control's name
    QTest::newRow("at start") << ""
                              << "board";
    QTest::newRow("Tab") << "Tab"
                         << "lblNewGame";
    QTest::newRow("Tab twice") << "Tab*2"
                               << "Label1";
    QTest::newRow("Tab three times") << "Tab*3"
                                     << "Image1";
    QTest::newRow("Tab round to the board") << "Tab*4"
                                            << "board";
    QTest::newRow("Shift+Tab") << "Shift+Tab"
                               << "Image1";
    QTest::newRow("Shift+Tab twice") << "Shift+Tab*2"
                                     << "Label1";
    QTest::newRow("arrows on a label move nothing") << "Tab Right Down"
                                                    << "lblNewGame";
}

void TestKeyboard::tabMovesAmongBoardMenuAndIcon()
{
    QFETCH(QString, keys);
    QFETCH(QString, focus);
    Game g;
    QVERIFY(ShowActive(g.form));
    Form1 &form = g.form;
    Type(form, QStringLiteral("Space")); // one tile open, one counted press
    const QImage openBefore = g.tile(0)->Image();

    Type(form, keys);
    QWidget *const expected = focus == QLatin1String("board") ? static_cast<QWidget *>(&form)
        : focus == QLatin1String("lblNewGame")                ? form.lblNewGame()
        : focus == QLatin1String("Label1")                    ? form.Label1()
                                                              : form.Image1();
    QCOMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(FocusedTiles(form), expected == &form ? 1 : 0);
    QCOMPARE(form.CursorIndex(), 0);

    // Space on the focus acts as a click on it (Exit is the way-out test's).
    if (expected == form.Label1())
        return;
    Type(form, QStringLiteral("Space"));
    if (expected == &form) {
        QCOMPARE(g.count(), 1); // the open tile takes no press
        QCOMPARE(g.tile(0)->Image(), openBefore);
    } else if (expected == form.lblNewGame()) {
        QCOMPARE(g.player.RequestCount(NewGameSound), 1);
        QCOMPARE(Board::CountFaceUp(form), 0);
        QCOMPARE(g.count(), 0);
    } else {
        QCOMPARE(form.windowTitle(), Board::CountTitle(1));
    }
}

void TestKeyboard::windowIsUnchangedBeforeAnyKey()
{
    Game g;
    QVERIFY(ShowActive(g.form));
    Form1 &form = g.form;
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&form));

    // What the window would show without the keyboard's way in: its black background with
    // every control on it, each drawn by itself.
    QImage composed(form.size(), QImage::Format_RGB32);
    composed.fill(ScreenBlack);
    {
        QPainter painter(&composed);
        for (QObject *child : form.children()) {
            if (auto *widget = qobject_cast<QWidget *>(child))
                painter.drawImage(widget->pos(), Images::Grab(widget));
        }
    }
    QCOMPARE(Images::Grab(&form), composed);

    // Nor does a mouse player's game bring anything in: the window after a turn by mouse is
    // the same picture as the window whose tiles were drawn so without it.
    Board::Press(form, 0);
    Board::Press(form, Board::PartnerOf(form, 0));
    Board::MoveOver(form.lblNewGame());
    QVERIFY(!Images::ColoursOf(Images::Grab(&form)).contains(ScreenMark));
}

void TestKeyboard::markFramesTheFocusInTheGap_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("stop"); // "tile N" or the control's name
    QTest::newRow("the first tile, by a move that stays") << "Left"
                                                          << "tile 0";
    QTest::newRow("the next tile") << "Right"
                                   << "tile 1";
    QTest::newRow("the bottom right tile") << "End Down*5"
                                           << "tile 35";
    QTest::newRow("a tile after Space") << "Down Space"
                                        << "tile 6";
    QTest::newRow("New Game") << "Tab"
                              << "lblNewGame";
    QTest::newRow("Exit") << "Tab*2"
                          << "Label1";
    QTest::newRow("the icon") << "Shift+Tab"
                              << "Image1";
    QTest::newRow("back to the board") << "Right Tab*4"
                                       << "tile 1";
}

void TestKeyboard::markFramesTheFocusInTheGap()
{
    QFETCH(QString, keys);
    QFETCH(QString, stop);
    Game g;
    QVERIFY(ShowActive(g.form));
    Form1 &form = g.form;
    const QImage before = Images::Grab(&form);
    std::vector<QImage> tilesBefore;
    for (int i = 0; i < TileCount; ++i)
        tilesBefore.push_back(g.tile(i)->Image());

    Type(form, keys);

    QRegion expected;
    int tile = -1;
    if (stop.startsWith(QLatin1String("tile "))) {
        tile = stop.mid(5).toInt();
        expected = Ring(Layout::Picture1(tile), 2);
    } else {
        const QRect label = stop == QLatin1String("lblNewGame") ? Layout::lblNewGame
            : stop == QLatin1String("Label1")                   ? Layout::Label1
                                                                : Layout::Image1;
        expected = Ring(label, 1);
    }
    const QImage after = Images::Grab(&form);
    QImage withoutTurn = after;
    if (keys.contains(QLatin1String("Space"))) {
        // The pressed tile turned up; only the mark is compared.
        QPainter painter(&withoutTurn);
        painter.drawImage(Layout::Picture1(tile).topLeft(), before.copy(Layout::Picture1(tile)));
    }
    const QRegion differ = Difference(before, withoutTurn);
    QVERIFY2(SamePixels(differ, expected),
        qPrintable(QStringLiteral("changed %1 pixels in %2 where %3 pixels in %4 were due")
                       .arg(PixelCount(differ))
                       .arg(QDebug::toString(differ.boundingRect()))
                       .arg(PixelCount(expected))
                       .arg(QDebug::toString(expected.boundingRect()))));
    for (const QRect &band : expected) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x)
                QCOMPARE(after.pixel(x, y), ScreenMark);
        }
    }
    // No tile's own picture took any of it.
    for (int i = 0; i < TileCount; ++i) {
        if (i != tile || !keys.contains(QLatin1String("Space")))
            QCOMPARE(g.tile(i)->Image(), tilesBefore[std::size_t(i)]);
    }
}

void TestKeyboard::mouseMoveOrPressHidesTheMark_data()
{
    QTest::addColumn<QString>("mouse");
    QTest::newRow("move over the background") << "move background";
    QTest::newRow("move over a tile") << "move tile";
    QTest::newRow("move over a label") << "move label";
    QTest::newRow("press on a tile's black corner") << "press corner";
}

void TestKeyboard::mouseMoveOrPressHidesTheMark()
{
    QFETCH(QString, mouse);
    Game g;
    QVERIFY(ShowActive(g.form));
    Form1 &form = g.form;
    const QImage before = Images::Grab(&form);
    Type(form, QStringLiteral("Right Down"));
    QVERIFY(Images::Grab(&form) != before);

    if (mouse == QLatin1String("move background"))
        Board::MoveOver(&form, QPoint(5, 5));
    else if (mouse == QLatin1String("move tile"))
        Board::MoveOver(g.tile(20), Board::Centre);
    else if (mouse == QLatin1String("move label"))
        Board::MoveOver(form.Label2());
    else
        Board::Press(form, 3, Qt::LeftButton, Board::Corner);
    QCOMPARE(g.count(), 0);
    QCOMPARE(Images::Grab(&form), before);

    // The next key shows it again, where the cursor stayed.
    Type(form, QStringLiteral("Left"));
    QVERIFY(SamePixels(Difference(before, Images::Grab(&form)), Ring(Layout::Picture1(6), 2)));
}

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = MidFlipChild::RunIfChild(argc, argv, KeysMidFlip))
        return *status;
    QApplication app(argc, argv);
    TestKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"
