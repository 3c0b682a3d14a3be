// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/events.h"
#include "platform/fonts.h"
#include "support/fake_clock.h"
#include "support/images.h"
#include "tiles/flip.h"
#include "tiles/tile.h"

#include <QFontMetricsF>
#include <QSet>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The tile colours as the screen shows them, written out here rather than converted.
constexpr QRgb ScreenBlack = qRgb(0, 0, 0);
constexpr QRgb ScreenBlue = qRgb(0, 0, 255);
constexpr QRgb ScreenDarkBlue = qRgb(0, 0, 192);

// Nearest whole number, halves to the even one.
int roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        return static_cast<int>(below) + 1;
    return static_cast<int>(below);
}

// Writes down, at every paint of a watched tile, the pictures of all watched tiles.
class PaintLog : public QObject
{
public:
    struct Paint {
        const Tile *painted;
        std::vector<QImage> images;
    };

    explicit PaintLog(std::vector<Tile *> tiles)
        : m_tiles(std::move(tiles))
    {
        for (Tile *tile : m_tiles)
            tile->installEventFilter(this);
    }

    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            Paint paint { static_cast<Tile *>(watched), {} };
            for (const Tile *tile : m_tiles)
                paint.images.push_back(tile->Image());
            paints.push_back(std::move(paint));
        }
        return false;
    }

private:
    std::vector<Tile *> m_tiles;
};
} // namespace

class TestTile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restingDiskFillsItsBoxWithBlueAndADarkRim();
    void restingDiskIsSymmetric();
    void tileShowsItsRetainedImage();
    void tilesWithTheSameDiskDrawOnTheirOwn();
    void ellipsePutsItsBoxInOrder();
    void flipFrameDrawsTheBoxOfItsFrame_data();
    void flipFrameDrawsTheBoxOfItsFrame();
    void flipFramesPastTheEdgeMirrorTheNarrowingOnes_data();
    void flipFramesPastTheEdgeMirrorTheNarrowingOnes();
    void lastFlipFrameIsTheRestingDisk();
    void flipChangesColoursAtTheEdgeOnFrame();
    void flipOfTwoTilesDrawsBothBeforeEachPumpAndPause();
    void everyFrameIsOnTheScreenBeforeTheNextIsDrawn_data();
    void everyFrameIsOnTheScreenBeforeTheNextIsDrawn();
    void numberPositionFollowsTheRule_data();
    void numberPositionFollowsTheRule();
    void numberInkIsWhereTheRuleAndTheFacePutIt_data();
    void numberInkIsWhereTheRuleAndTheFacePutIt();
    void hitTestCountsOnlyTheDisk_data();
    void hitTestCountsOnlyTheDisk();
    void hitTestReadsTheRetainedImage();
};

// Catches a disk of the wrong size or place (GDI fills [0,50) x [1,49)), wrong colours, or a
// missing rim.
void TestTile::restingDiskFillsItsBoxWithBlueAndADarkRim()
{
    Tile tile(0);
    tile.DrawFullDisk();
    const QImage image = tile.Image();
    QCOMPARE(image.size(), QSize(50, 50));

    QCOMPARE(Images::InkBox(image), QRect(QPoint(0, 1), QPoint(49, 48)));
    QCOMPARE(Images::ColoursOf(image), (QSet<QRgb> { ScreenBlack, ScreenBlue, ScreenDarkBlue }));
    for (const QPoint corner :
        { QPoint(0, 0), QPoint(49, 0), QPoint(0, 49), QPoint(49, 49), QPoint(0, 1), QPoint(49, 48) })
        QCOMPARE(image.pixel(corner), ScreenBlack);

    // Across every row and down every column the disk is one solid run that starts and ends
    // on the rim and is bright blue in the middle.
    for (int y = 1; y <= 48; ++y) {
        const QRect row = Images::InkBox(image.copy(0, y, 50, 1));
        QVERIFY2(!row.isEmpty(), qPrintable(QStringLiteral("row %1").arg(y)));
        QCOMPARE(image.pixel(row.left(), y), ScreenDarkBlue);
        QCOMPARE(image.pixel(row.right(), y), ScreenDarkBlue);
        for (int x = row.left(); x <= row.right(); ++x)
            QVERIFY(image.pixel(x, y) != ScreenBlack);
        if (y > 1 && y < 48)
            QCOMPARE(image.pixel(25, y), ScreenBlue);
    }
    for (int x = 0; x <= 49; ++x) {
        const QRect column = Images::InkBox(image.copy(x, 0, 1, 50));
        QCOMPARE(image.pixel(x, column.top()), ScreenDarkBlue);
        QCOMPARE(image.pixel(x, column.bottom()), ScreenDarkBlue);
    }
}

// Catches an ellipse shifted by a pixel against its box: the box 0..49 x 1..48 is centred on
// (24.5, 24.5), so the disk must look the same mirrored either way.
void TestTile::restingDiskIsSymmetric()
{
    Tile tile(0);
    tile.DrawFullDisk();
    const QImage image = tile.Image();
    QCOMPARE(image.mirrored(true, false), image);
    QCOMPARE(image.mirrored(false, true), image);
}

// Catches a tile that paints something other than its retained image.
void TestTile::tileShowsItsRetainedImage()
{
    Tile tile(0);
    tile.SetLook(Look::FaceUp);
    tile.DrawFullDisk();
    tile.DrawNumber(18);
    QCOMPARE(Images::Grab(&tile), tile.Image());
}

// Catches tiles that share the dealt disk's pixels but draw into each other's pictures, or a
// shared disk handed to a tile of the other face.
void TestTile::tilesWithTheSameDiskDrawOnTheirOwn()
{
    Tile drawn(0);
    drawn.Clear();
    drawn.Ellipse(0, 1, 50, 49);
    const QImage faceDown = drawn.Image().copy();

    std::vector<std::unique_ptr<Tile>> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles.push_back(std::make_unique<Tile>(i));
        tiles.back()->DrawFullDisk();
    }
    tiles[0]->DrawFlipFrame(10, 1, 49);
    tiles[1]->SetLook(Look::FaceUp);
    tiles[1]->DrawFullDisk();
    tiles[2]->DrawNumber(7);

    QCOMPARE(tiles[0]->Image(), Images::FlipFrame(10, Look::FaceDown));
    QCOMPARE(Images::ColoursOf(tiles[1]->Image()), (QSet<QRgb> { ScreenBlack, ScreenBlue, ScreenDarkBlue }));
    QCOMPARE(tiles[1]->Image().pixel(25, 25), ScreenDarkBlue);
    QCOMPARE(tiles[1]->Image().pixel(25, 1), ScreenBlue);
    QCOMPARE(Images::InkBox(tiles[2]->Image(), faceDown).isEmpty(), false);
    QCOMPARE(tiles[3]->Image(), faceDown);
}

// Catches an Ellipse that draws nothing, or something else, for a box given right to left or
// bottom to top.
void TestTile::ellipsePutsItsBoxInOrder()
{
    const QImage ordered = Images::RestingDisk(Look::FaceDown);
    for (const QRect &box : { QRect(QPoint(50, 1), QPoint(0, 49)), QRect(QPoint(0, 49), QPoint(50, 1)),
             QRect(QPoint(50, 49), QPoint(0, 1)) }) {
        Tile tile(0);
        tile.Clear();
        tile.Ellipse(box.left(), box.top(), box.right(), box.bottom());
        QCOMPARE(tile.Image(), ordered);
    }
}

void TestTile::flipFrameDrawsTheBoxOfItsFrame_data()
{
    // The ink a frame leaves: the box runs from 1 + frame to 49 - frame, put in order, and the
    // ellipse fills it without its right column and bottom row.
    QTest::addColumn<int>("frame");
    QTest::addColumn<QRect>("ink");
    QTest::newRow("1: narrowing") << 1 << QRect(QPoint(2, 1), QPoint(47, 48));
    QTest::newRow("12: half width") << 12 << QRect(QPoint(13, 1), QPoint(36, 48));
    QTest::newRow("23: two columns") << 23 << QRect(QPoint(24, 1), QPoint(25, 48));
    QTest::newRow("24: edge-on, nothing") << 24 << QRect();
    QTest::newRow("25: two columns") << 25 << QRect(QPoint(24, 1), QPoint(25, 48));
    QTest::newRow("36: half width") << 36 << QRect(QPoint(13, 1), QPoint(36, 48));
    QTest::newRow("48: nearly full") << 48 << QRect(QPoint(1, 1), QPoint(48, 48));
    QTest::newRow("49: full") << 49 << QRect(QPoint(0, 1), QPoint(49, 48));
}

// Catches a frame drawn over the previous one without clearing, a wrong box, and a zero-width
// frame 24 that leaves ink: this program draws nothing for an empty box, as GDI fills no
// column of [25, 25).
void TestTile::flipFrameDrawsTheBoxOfItsFrame()
{
    QFETCH(int, frame);
    QFETCH(QRect, ink);
    Tile tile(0);
    tile.DrawFullDisk();
    tile.DrawFlipFrame(frame, 1, 49);
    QCOMPARE(Images::InkBox(tile.Image()), ink);
    if (!ink.isEmpty()) {
        QCOMPARE(tile.Image().pixel(ink.left(), 24), ScreenDarkBlue);
        QCOMPARE(tile.Image().pixel(ink.right(), 24), ScreenDarkBlue);
    }
}

void TestTile::flipFramesPastTheEdgeMirrorTheNarrowingOnes_data()
{
    QTest::addColumn<int>("frame");
    for (int frame = 25; frame <= 49; ++frame)
        QTest::addRow("%d", frame) << frame;
}

// Catches frames past the edge-on one that are not the box with left and right exchanged,
// that is the narrowing frame 48 - i played backwards.
void TestTile::flipFramesPastTheEdgeMirrorTheNarrowingOnes()
{
    QFETCH(int, frame);
    Tile tile(0);
    tile.DrawFlipFrame(frame, 1, 49);

    Tile exchanged(1);
    exchanged.Clear();
    exchanged.Ellipse(49 - frame, 1, 1 + frame, 49);
    QCOMPARE(tile.Image(), exchanged.Image());
    if (frame <= 47)
        QCOMPARE(tile.Image(), Images::FlipFrame(48 - frame, Look::FaceDown));
}

// Catches a flip that ends on something other than the resting disk.
void TestTile::lastFlipFrameIsTheRestingDisk()
{
    for (Look look : { Look::FaceDown, Look::FaceUp })
        QCOMPARE(Images::FlipFrame(49, look), Images::RestingDisk(look));
}

// Catches a look that changes before or after the edge-on frame, or frames that are not shown
// and paused one by one.
void TestTile::flipChangesColoursAtTheEdgeOnFrame()
{
    Tile tile(7);
    tile.DrawFullDisk();

    FakeClock clock;
    struct Shot {
        OleColor fill, fore;
        QImage image;
    };
    std::vector<Shot> shots;
    clock.OnSleep([&](int) { shots.push_back({ tile.FillColor(), tile.ForeColor(), tile.Image() }); });
    FlipTiles({ &tile }, Look::FaceUp, 1, 49);

    QCOMPARE(clock.Sleeps(), std::vector<int>(49, 1));
    QCOMPARE(shots.size(), std::size_t(49));
    for (int frame = 1; frame <= 49; ++frame) {
        const Shot &shot = shots[std::size_t(frame - 1)];
        const bool turned = frame >= 24;
        const Look look = turned ? Look::FaceUp : Look::FaceDown;
        QVERIFY2(
            shot.image == Images::FlipFrame(frame, look), qPrintable(QStringLiteral("frame %1").arg(frame)));
        QCOMPARE(shot.fill, turned ? TileDarkBlue : TileBlue);
        QCOMPARE(shot.fore, turned ? TileBlue : TileDarkBlue);
    }
    // The rim shows the old face on the way in and the new one on the way out.
    QCOMPARE(shots[22].image.pixel(24, 24), ScreenDarkBlue);
    QCOMPARE(shots[24].image.pixel(24, 24), ScreenBlue);
    QCOMPARE(shots[48].image.pixel(25, 24), ScreenDarkBlue);
}

// Catches a pair flip that pumps or pauses once per tile, so that the two disks would be seen
// out of step or the flip would take twice as long.
void TestTile::flipOfTwoTilesDrawsBothBeforeEachPumpAndPause()
{
    QWidget host;
    host.resize(120, 60);
    Tile first(0, &host);
    Tile second(1, &host);
    second.move(60, 0);
    for (Tile *tile : { &first, &second }) {
        tile->SetLook(Look::FaceUp);
        tile->DrawFullDisk();
        tile->DrawNumber(tile == &first ? 3 : 11);
    }
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    PumpEvents();

    FakeClock clock;
    PaintLog log({ &first, &second });
    std::vector<std::size_t> paintsAtSleep;
    clock.OnSleep([&](int) { paintsAtSleep.push_back(log.paints.size()); });
    FlipTiles({ &first, &second }, Look::FaceDown, 1, 49);

    QCOMPARE(clock.Sleeps(), std::vector<int>(49, 1));
    QCOMPARE(paintsAtSleep.size(), std::size_t(49));
    std::size_t begin = 0;
    for (int frame = 1; frame <= 49; ++frame) {
        const std::size_t end = paintsAtSleep[std::size_t(frame - 1)];
        const QImage expected = Images::FlipFrame(frame, frame >= 24 ? Look::FaceDown : Look::FaceUp);
        // Each tile is painted once before the pause, and whichever is painted, both already
        // show this frame.
        QCOMPARE(end - begin, std::size_t(2));
        QSet<const Tile *> painted;
        for (std::size_t i = begin; i < end; ++i) {
            painted.insert(log.paints[i].painted);
            for (const QImage &image : log.paints[i].images)
                QVERIFY2(image == expected, qPrintable(QStringLiteral("frame %1").arg(frame)));
        }
        QCOMPARE(painted.size(), 2);
        begin = end;
    }
}

void TestTile::everyFrameIsOnTheScreenBeforeTheNextIsDrawn_data()
{
    QTest::addColumn<int>("tiles");
    QTest::newRow("one tile") << 1;
    QTest::newRow("a pair") << 2;
}

// Catches a flip that draws its next frame before the screen has shown the last (a screen
// would show only every third or fourth of them), a wait for the screen before the frame has
// been sent to it, one wait for each tile of a pair, and a wait in a pump that sent nothing.
void TestTile::everyFrameIsOnTheScreenBeforeTheNextIsDrawn()
{
    QFETCH(int, tiles);
    QWidget host;
    host.resize(120, 60);
    Tile first(0, &host);
    Tile second(1, &host);
    second.move(60, 0);
    std::vector<Tile *> flipped { &first, &second };
    flipped.resize(std::size_t(tiles));
    for (Tile *tile : flipped)
        tile->DrawFullDisk();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    PumpEvents();

    FakeClock clock;
    QWindow *const window = host.windowHandle();
    // What the screen has of each tile at every wait for it: the window's picture as sent.
    std::vector<std::vector<QImage>> shown;
    clock.OnPresent([&](QWindow *presented) {
        const QImage screen = presented->screen()->grabWindow(presented->winId()).toImage();
        std::vector<QImage> pictures;
        for (const Tile *tile : flipped)
            pictures.push_back(screen.copy(tile->geometry()).convertToFormat(QImage::Format_RGB32));
        shown.push_back(std::move(pictures));
    });
    if (tiles == 1)
        FlipTiles({ &first }, Look::FaceUp, 1, 49);
    else
        FlipTiles({ &first, &second }, Look::FaceUp, 1, 49);

    std::vector<FakeClock::Step> expected;
    for (int frame = 1; frame <= 49; ++frame) {
        expected.push_back({ FakeClock::Step::Kind::Present, 0, window });
        expected.push_back({ FakeClock::Step::Kind::Sleep, 1, nullptr });
    }
    QVERIFY(clock.Steps() == expected);
    QCOMPARE(shown.size(), std::size_t(49));
    for (int frame = 1; frame <= 49; ++frame) {
        const QImage picture = Images::FlipFrame(frame, frame >= 24 ? Look::FaceUp : Look::FaceDown);
        for (const QImage &tile : shown[std::size_t(frame - 1)])
            QVERIFY2(tile == picture, qPrintable(QStringLiteral("frame %1").arg(frame)));
    }

    // Nothing new to show, nothing to wait for.
    PumpEvents();
    QCOMPARE(clock.Presentations(), 49);
}

void TestTile::numberPositionFollowsTheRule_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPoint>("position");
    // Whole widths and heights: 40 - w and 50 - h halved, truncated.
    QTest::newRow("10 x 21") << QSizeF(10, 21) << QPoint(15, 14);
    QTest::newRow("odd remainders") << QSizeF(13, 17) << QPoint(13, 16);
    QTest::newRow("fractions below a half") << QSizeF(10.6, 20.6) << QPoint(14, 14);
    QTest::newRow("fractions above a half") << QSizeF(10.4, 20.4) << QPoint(15, 15);
    // Halves go to the even neighbour: 29.5 up to 30, 28.5 down to 28; 33.5 up, 32.5 down.
    QTest::newRow("half, rounds up to even") << QSizeF(10.5, 16.5) << QPoint(15, 17);
    QTest::newRow("half, rounds down to even") << QSizeF(11.5, 17.5) << QPoint(14, 16);
    // Wider than 40: the division truncates toward zero, -5 / 2 = -2 (not -3).
    QTest::newRow("negative, odd") << QSizeF(45, 21) << QPoint(-2, 14);
    QTest::newRow("negative, even") << QSizeF(46, 21) << QPoint(-3, 14);
    QTest::newRow("negative half, rounds up to even") << QSizeF(44.5, 21) << QPoint(-2, 14);
    QTest::newRow("negative half, rounds down to even") << QSizeF(45.5, 21) << QPoint(-3, 14);
    QTest::newRow("zero") << QSizeF(40, 50) << QPoint(0, 0);
    QTest::newRow("taller than the tile") << QSizeF(10, 55) << QPoint(15, -2);
}

// Catches halves always rounded down, or up toward the larger number (-5.5 to -5), a division
// that floors (-3 for -5 / 2), and centring on 50 across or 40 down. Halves rounded away from
// zero land on the same pixel as halves to the even one once the truncating division has
// halved them, so no position tells those two apart.
void TestTile::numberPositionFollowsTheRule()
{
    QFETCH(QSizeF, size);
    QFETCH(QPoint, position);
    QCOMPARE(NumberPosition(size), position);
}

void TestTile::numberInkIsWhereTheRuleAndTheFacePutIt_data()
{
    QTest::addColumn<int>("value");
    for (int value = 1; value <= 18; ++value)
        QTest::addRow("%d", value) << value;
    QTest::newRow("255, the largest") << 255;
}

// Catches a number a pixel off in any direction: centred on 50 across instead of 40,
// measured with its blank, printed without the blank, placed by its baseline instead of its
// text box, or rounded another way. The ink must begin where the rule puts the text box, plus
// the face's blank and the first digit's left bearing, and reach exactly as far as the face's
// glyph boxes say.
void TestTile::numberInkIsWhereTheRuleAndTheFacePutIt()
{
    QFETCH(int, value);
    const QString digits = QString::number(value);
    const QFontMetricsF metrics(SansSerifFont(13.5, true));
    const QSizeF measured = Tile(0).MeasureText(digits);
    QCOMPARE(measured.width(), metrics.horizontalAdvance(digits));
    QCOMPARE(measured.height(), metrics.height());

    Tile tile(0);
    tile.SetLook(Look::FaceUp);
    tile.DrawFullDisk();
    const QImage disk = tile.Image();
    tile.DrawNumber(value);
    const QRect ink = Images::InkBox(tile.Image(), disk);

    // The text box starts at the rule's point; the pen moves on by the blank, then by each
    // digit, and each digit inks its glyph box from the baseline, one ascent below the top of
    // the text box (the rasterizer puts a baseline on the nearest whole pixel row).
    const int textX = roundHalfEven(40.0 - measured.width()) / 2;
    const int textY = roundHalfEven(50.0 - measured.height()) / 2;
    qreal pen = textX + metrics.horizontalAdvance(QLatin1Char(' '));
    const int baseline = qRound(textY + metrics.ascent());
    QRectF glyphs;
    for (const QChar digit : digits) {
        glyphs |= metrics.boundingRect(digit).translated(pen, baseline);
        pen += metrics.horizontalAdvance(digit);
    }
    const QRect expected(QPoint(int(std::floor(glyphs.left())), int(std::floor(glyphs.top()))),
        QPoint(int(std::ceil(glyphs.right())) - 1, int(std::ceil(glyphs.bottom())) - 1));
    QCOMPARE(ink, expected);

    // The number is in the rim's bright blue, and stays on the dark disk.
    QVERIFY(Images::ColoursOf(tile.Image().copy(ink)).contains(ScreenBlue));
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x)
            QCOMPARE(disk.pixel(x, y), ScreenDarkBlue);
    }
}

void TestTile::hitTestCountsOnlyTheDisk_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<QRgb>("pixel");
    QTest::newRow("top-left corner") << QPointF(0, 0) << false << ScreenBlack;
    QTest::newRow("top-right corner") << QPointF(49, 0) << false << ScreenBlack;
    QTest::newRow("bottom-left corner") << QPointF(0, 49) << false << ScreenBlack;
    QTest::newRow("bottom-right corner") << QPointF(49.9, 49.9) << false << ScreenBlack;
    QTest::newRow("above the disk") << QPointF(25, 0) << false << ScreenBlack;
    QTest::newRow("below the disk") << QPointF(25, 49) << false << ScreenBlack;
    QTest::newRow("centre") << QPointF(25, 25) << true << ScreenBlue;
    QTest::newRow("inside near the rim") << QPointF(1.5, 24) << true << ScreenBlue;
    QTest::newRow("left rim") << QPointF(0, 24) << true << ScreenDarkBlue;
    QTest::newRow("right rim") << QPointF(49.5, 25) << true << ScreenDarkBlue;
    QTest::newRow("top rim") << QPointF(25, 1) << true << ScreenDarkBlue;
    QTest::newRow("bottom rim") << QPointF(24, 48.7) << true << ScreenDarkBlue;
}

// Catches a hit test that counts the black corners or misses the rim.
void TestTile::hitTestCountsOnlyTheDisk()
{
    QFETCH(QPointF, at);
    QFETCH(bool, hit);
    QFETCH(QRgb, pixel);
    Tile tile(0);
    tile.DrawFullDisk();
    QCOMPARE(tile.Image().pixel(int(at.x()), int(at.y())), pixel);
    QCOMPARE(tile.HitTest(float(at.x()), float(at.y())), hit);
}

// Catches a hit test that decides from geometry rather than from what the tile shows.
void TestTile::hitTestReadsTheRetainedImage()
{
    Tile tile(0);
    tile.DrawFullDisk();
    QVERIFY(tile.HitTest(25, 25));
    tile.DrawFlipFrame(24, 1, 49);
    QVERIFY(!tile.HitTest(25, 25));
    tile.DrawFlipFrame(23, 1, 49);
    QVERIFY(tile.HitTest(24, 25));
    QVERIFY(!tile.HitTest(23, 25));
    tile.Clear();
    QVERIFY(!tile.HitTest(24, 25));
}

QTEST_MAIN(TestTile)
#include "tst_tile.moc"
