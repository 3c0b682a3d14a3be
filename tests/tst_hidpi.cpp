// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "app/layout.h"
#include "platform/label.h"
#include "support/board.h"
#include "support/game.h"
#include "support/images.h"
#include "tiles/tile.h"

#include <QApplication>
#include <QScreen>
#include <QSet>
#include <QTemporaryFile>
#include <QTest>

#include <cmath>
#include <vector>

// Runs the board on a screen with more device pixels to the pixel: QT_SCALE_FACTOR as given
// (2 when not given), on the left of two offscreen screens; the right one is twice as dense
// again, for a window that moves between them.

namespace
{
constexpr QRgb ScreenBlack = qRgb(0, 0, 0);
constexpr QRgb ScreenBlue = qRgb(0, 0, 255);
constexpr QRgb ScreenDarkBlue = qRgb(0, 0, 192);

qreal factor()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
}

// How far, in device pixels, an edge may land from its exact place: none when the factor is
// whole, one when an edge falls on the middle of a device pixel.
int slack(qreal dpr)
{
    return dpr == std::floor(dpr) ? 0 : 1;
}

// The edges of a box of pixels, [left, right) x [top, bottom), in device pixels: inclusive
// first and last device columns and rows.
QRect deviceBox(int left, int top, int right, int bottom, qreal dpr)
{
    return QRect(QPoint(int(std::lround(left * dpr)), int(std::lround(top * dpr))),
        QPoint(int(std::lround(right * dpr)) - 1, int(std::lround(bottom * dpr)) - 1));
}

bool near(const QRect &actual, const QRect &expected, int slack)
{
    return std::abs(actual.left() - expected.left()) <= slack
        && std::abs(actual.top() - expected.top()) <= slack
        && std::abs(actual.right() - expected.right()) <= slack
        && std::abs(actual.bottom() - expected.bottom()) <= slack;
}

QString describe(const QRect &box)
{
    return QStringLiteral("x %1..%2, y %3..%4")
        .arg(box.left())
        .arg(box.right())
        .arg(box.top())
        .arg(box.bottom());
}

// The tile's picture as 50 x 50 pixels read through Point, enlarged to the device pixels.
QImage enlargedFromPixels(const Tile &tile)
{
    QImage pixels(TileSize, TileSize, QImage::Format_RGB32);
    for (int y = 0; y < TileSize; ++y) {
        for (int x = 0; x < TileSize; ++x)
            pixels.setPixel(x, y, ToRgb(tile.Point(x, y)));
    }
    return pixels.scaled(tile.Image().size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Catches a run that is not at the factor asked for, which would test nothing.
    void initTestCase();
    // Catches a window or layout scaled twice or not at all: the logical size stays 361 x 403
    // and each tile shows where the layout puts it, in device pixels of the screen.
    void windowKeepsItsLayoutInPixels();
    // Catches a retained image of 50 x 50 device pixels that the screen then enlarges.
    void tileImageHasTheScreensDensity();
    // Catches a tile repainted with resampling: the screen shows the retained image as it is.
    void screenShowsTheTileImageDevicePixelForDevicePixel();
    // Catches a disk placed or sized in device pixels instead of pixels, a blurred edge, or a
    // pen that stays one device pixel wide.
    void diskFillsItsBoxAtTheScreensDensity_data();
    void diskFillsItsBoxAtTheScreensDensity();
    // Catches a picture drawn at 50 x 50 and enlarged into the bigger image.
    void pictureIsDrawnAtDeviceResolution_data();
    void pictureIsDrawnAtDeviceResolution();
    // Catches a number placed in device pixels or drawn at the wrong size.
    void numberIsCentredInPixels();
    // Catches a hit test that reads the image in device pixels: a press counts on the disk and
    // its rim and not in the black around it, by pixels of the layout.
    void pressCountsByPixelsOfTheLayout_data();
    void pressCountsByPixelsOfTheLayout();
    // Catches hover handled in device pixels: each control answers where the layout puts it.
    void hoverFollowsTheLayout_data();
    void hoverFollowsTheLayout();
    // Catches a flip frame drawn at the wrong place or size on a dense screen.
    void everyFlipFrameIsDrawnInPixels();
    // Catches a board that stays at its first density when the window moves to a denser
    // screen, or that loses its picture on the way.
    void boardIsDrawnAgainOnADenserScreen();
};

void TestHiDpi::initTestCase()
{
    QVERIFY(factor() > 1);
    Form1 form;
    QCOMPARE(form.devicePixelRatioF(), factor());
}

void TestHiDpi::windowKeepsItsLayoutInPixels()
{
    Game game;
    QVERIFY(Board::Show(game.form));
    Form1 &form = game.form;
    const qreal dpr = factor();
    QCOMPARE(form.size(), QSize(361, 403));
    QCOMPARE(form.minimumSize(), form.maximumSize());

    const QImage shot = Images::Grab(&form);
    QCOMPARE(shot.devicePixelRatio(), dpr);
    QVERIFY(std::abs(shot.width() - 361 * dpr) <= 1);
    QVERIFY(std::abs(shot.height() - 403 * dpr) <= 1);
    for (int index : { 0, 5, 30, 35 }) {
        const QRect at = Layout::Picture1(index);
        QCOMPARE(form.Picture1(index)->geometry(), at);
        // The disk's middle is bright blue; the gap to the next tile, 3 pixels on, is black.
        QCOMPARE(shot.pixel(int((at.x() + 25) * dpr), int((at.y() + 25) * dpr)), ScreenBlue);
        QCOMPARE(shot.pixel(int((at.right() + 3) * dpr), int((at.y() + 25) * dpr)), ScreenBlack);
    }
    QCOMPARE(form.Image1()->geometry(), Layout::Image1);
}

void TestHiDpi::tileImageHasTheScreensDensity()
{
    Game game;
    Board::Show(game.form); // the image of a shown window, exposed or not
    const qreal dpr = factor();
    const int side = int(std::ceil(TileSize * dpr));
    for (int index : { 0, 35 }) {
        const QImage &image = game.form.Picture1(index)->Image();
        QCOMPARE(image.devicePixelRatio(), dpr);
        QCOMPARE(image.size(), QSize(side, side));
    }
}

void TestHiDpi::screenShowsTheTileImageDevicePixelForDevicePixel()
{
    Game game;
    QVERIFY(Board::Show(game.form));
    Form1 &form = game.form;
    const qreal dpr = factor();
    Board::Press(form, 35); // face up, with its number
    QVERIFY(Board::FaceUp(form.Picture1(35)));

    const QImage shot = Images::Grab(&form);
    for (int index : { 0, 35 }) {
        const QImage image = form.Picture1(index)->Image().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = (QPointF(Layout::Picture1(index).topLeft()) * dpr).toPoint();
        const int side = int(std::floor(TileSize * dpr)); // whole device pixels inside the tile
        QImage shown = shot.copy(QRect(origin, QSize(side, side)));
        shown.setDevicePixelRatio(1);
        QImage kept = image.copy(0, 0, side, side);
        kept.setDevicePixelRatio(1);
        QCOMPARE(shown, kept);
    }
}

void TestHiDpi::diskFillsItsBoxAtTheScreensDensity_data()
{
    QTest::addColumn<int>("frame"); // 0: the resting disk
    QTest::addColumn<int>("left"); // the box, in pixels; left == right: nothing drawn
    QTest::addColumn<int>("right");
    QTest::newRow("resting disk") << 0 << 0 << 50;
    QTest::newRow("frame 1") << 1 << 2 << 48;
    QTest::newRow("frame 12") << 12 << 13 << 37;
    QTest::newRow("frame 23") << 23 << 24 << 26;
    QTest::newRow("frame 24, edge-on") << 24 << 25 << 25;
    QTest::newRow("frame 25") << 25 << 24 << 26;
    QTest::newRow("frame 36") << 36 << 13 << 37;
    QTest::newRow("frame 49") << 49 << 0 << 50;
}

void TestHiDpi::diskFillsItsBoxAtTheScreensDensity()
{
    QFETCH(int, frame);
    QFETCH(int, left);
    QFETCH(int, right);
    const qreal dpr = factor();
    Tile tile(0);
    if (frame == 0)
        tile.DrawFullDisk();
    else
        tile.DrawFlipFrame(frame, 1, 49);
    const QImage image = tile.Image().convertToFormat(QImage::Format_RGB32);
    const QRect ink = Images::InkBox(image);
    if (left == right) {
        QVERIFY2(ink.isEmpty(), qPrintable(describe(ink)));
        return;
    }
    const QRect expected = deviceBox(left, 1, right, 49, dpr);
    QVERIFY2(near(ink, expected, slack(dpr)),
        qPrintable(describe(ink) + QStringLiteral(" against ") + describe(expected)));
    // Aliased like the disk at one device pixel to the pixel: no colour but the two blues.
    QVERIFY(Images::ColoursOf(image).subtract({ ScreenBlack, ScreenBlue, ScreenDarkBlue }).isEmpty());

    // The rim is one pixel of the layout wide: as many device pixels as the factor, rounded
    // either way where it falls between device pixels.
    if (right - left >= 10) {
        const int middle = image.height() / 2;
        int rim = 0;
        while (image.pixel(ink.left() + rim, middle) == ScreenDarkBlue)
            ++rim;
        QVERIFY2(rim >= int(std::floor(dpr)) && rim <= int(std::ceil(dpr)), qPrintable(QString::number(rim)));
    }
}

void TestHiDpi::pictureIsDrawnAtDeviceResolution_data()
{
    QTest::addColumn<bool>("faceUp");
    QTest::newRow("face-down disk") << false;
    QTest::newRow("face-up disk with its number") << true;
}

void TestHiDpi::pictureIsDrawnAtDeviceResolution()
{
    QFETCH(bool, faceUp);
    Tile tile(0);
    tile.SetLook(faceUp ? Look::FaceUp : Look::FaceDown);
    tile.DrawFullDisk();
    if (faceUp)
        tile.DrawNumber(18);
    const QImage image = tile.Image().convertToFormat(QImage::Format_RGB32);
    QVERIFY(image.width() > TileSize);
    // An enlarged picture would be exactly its own pixels made bigger; a sharp one has edges
    // inside those pixels.
    QImage enlarged = enlargedFromPixels(tile);
    enlarged.setDevicePixelRatio(image.devicePixelRatio());
    QVERIFY(image != enlarged);
}

void TestHiDpi::numberIsCentredInPixels()
{
    const qreal dpr = factor();
    Tile tile(0);
    tile.SetLook(Look::FaceUp);
    tile.DrawFullDisk();
    const QImage disk = tile.Image().convertToFormat(QImage::Format_RGB32);
    tile.DrawNumber(18);
    const QRect ink = Images::InkBox(tile.Image().convertToFormat(QImage::Format_RGB32), disk);
    QVERIFY(!ink.isEmpty());

    // The digits stand in their text box: it starts one blank to the right of
    // round(40 - w) div 2 and round(50 - h) div 2 from the top, all in pixels.
    const QSizeF size = tile.MeasureText(QStringLiteral("18"));
    const qreal blank = tile.MeasureText(QStringLiteral(" ")).width();
    const int x = int(std::nearbyint(40.0 - size.width())) / 2;
    const int y = int(std::nearbyint(50.0 - size.height())) / 2;
    const QRectF textBox(x + blank, y, size.width(), size.height());
    const QRectF inkInPixels(ink.left() / dpr, ink.top() / dpr, ink.width() / dpr, ink.height() / dpr);
    QVERIFY2(textBox.adjusted(-1, -1, 1, 1).contains(inkInPixels),
        qPrintable(QStringLiteral("ink %1,%2 %3 x %4")
                       .arg(inkInPixels.x())
                       .arg(inkInPixels.y())
                       .arg(inkInPixels.width())
                       .arg(inkInPixels.height())));
    // Digits fill most of their box's width and about half its height, whatever the density.
    QVERIFY(inkInPixels.width() > 0.6 * textBox.width());
    QVERIFY(inkInPixels.height() > 0.5 * textBox.height());
}

void TestHiDpi::pressCountsByPixelsOfTheLayout_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("colour"); // what Point reads there
    QTest::addColumn<bool>("counts");
    QTest::newRow("middle") << QPoint(25, 25) << ScreenBlue << true;
    QTest::newRow("left rim") << QPoint(0, 24) << ScreenDarkBlue << true;
    QTest::newRow("right rim") << QPoint(49, 24) << ScreenDarkBlue << true;
    QTest::newRow("top rim") << QPoint(25, 1) << ScreenDarkBlue << true;
    QTest::newRow("bottom rim") << QPoint(25, 48) << ScreenDarkBlue << true;
    QTest::newRow("above the disk") << QPoint(25, 0) << ScreenBlack << false;
    QTest::newRow("below the disk") << QPoint(25, 49) << ScreenBlack << false;
    QTest::newRow("top left corner") << QPoint(0, 0) << ScreenBlack << false;
    QTest::newRow("bottom right corner") << QPoint(49, 49) << ScreenBlack << false;
}

void TestHiDpi::pressCountsByPixelsOfTheLayout()
{
    QFETCH(QPoint, at);
    QFETCH(QRgb, colour);
    QFETCH(bool, counts);
    Game game;
    QVERIFY(Board::Show(game.form));
    Tile *tile = game.form.Picture1(14);
    QCOMPARE(ToRgb(tile->Point(at.x(), at.y())), colour);
    Board::Press(game.form, 14, Qt::LeftButton, at);
    QCOMPARE(Board::FaceUp(tile), counts);
    QCOMPARE(int(game.form.State().ClickCount), counts ? 1 : 0);
}

void TestHiDpi::hoverFollowsTheLayout_data()
{
    // Points of the window, in pixels, each just inside a control's edge where one exists.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("newGameGreen");
    QTest::addColumn<bool>("exitGreen");
    QTest::newRow("New Game, last pixel") << QPoint(16 + 61, 360 + 12) << true << false;
    QTest::newRow("Exit, first pixel") << QPoint(16, 376) << false << true;
    QTest::newRow("tile 0, its corner") << QPoint(16, 16) << false << false;
    QTest::newRow("background, left of tile 0") << QPoint(15, 30) << false << false;
    QTest::newRow("footer, first pixel") << QPoint(90, 360) << false << false;
    QTest::newRow("icon, last pixel: no change") << QPoint(312 + 31, 356 + 31) << false << true;
}

void TestHiDpi::hoverFollowsTheLayout()
{
    QFETCH(QPoint, at);
    QFETCH(bool, newGameGreen);
    QFETCH(bool, exitGreen);
    Game game;
    QVERIFY(Board::Show(game.form));
    Form1 &form = game.form;
    // Start from "Exit" lit, so that every move below changes something or shows it did not.
    QTest::mouseMove(&form, QPoint(16 + 5, 376 + 5));
    QCOMPARE(form.Label1()->ForeColor(), Green);
    QTest::mouseMove(&form, at);
    QCOMPARE(form.lblNewGame()->ForeColor(), newGameGreen ? Green : Red);
    QCOMPARE(form.Label1()->ForeColor(), exitGreen ? Green : Red);
}

void TestHiDpi::everyFlipFrameIsDrawnInPixels()
{
    Game game;
    QVERIFY(Board::Show(game.form));
    const qreal dpr = factor();
    Tile *tile = game.form.Picture1(20);
    struct Frame {
        QRect ink;
        QRgb rim;
    };
    std::vector<Frame> frames;
    game.clock.OnSleep([&](int ms) {
        if (ms != 1)
            return;
        const QImage image = tile->Image().convertToFormat(QImage::Format_RGB32);
        const QRect ink = Images::InkBox(image);
        frames.push_back({ ink, ink.isEmpty() ? ScreenBlack : image.pixel(ink.left(), image.height() / 2) });
    });
    Board::Press(game.form, 20);
    QCOMPARE(frames.size(), std::size_t(FlipFrames));

    for (int i = 1; i <= FlipFrames; ++i) {
        const Frame &frame = frames[std::size_t(i - 1)];
        const int left = std::min(1 + i, 49 - i);
        const int right = std::max(1 + i, 49 - i);
        if (left == right) {
            QVERIFY2(frame.ink.isEmpty(), qPrintable(QString::number(i)));
            continue;
        }
        const QRect expected = deviceBox(left, 1, right, 49, dpr);
        QVERIFY2(near(frame.ink, expected, slack(dpr)),
            qPrintable(QStringLiteral("frame %1: %2 against %3")
                           .arg(i)
                           .arg(describe(frame.ink), describe(expected))));
        // The old look narrows, the new one widens.
        QCOMPARE(frame.rim, i < FlipTurnFrame ? ScreenDarkBlue : ScreenBlue);
    }
}

void TestHiDpi::boardIsDrawnAgainOnADenserScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    Game game;
    QVERIFY(Board::Show(game.form));
    Form1 &form = game.form;
    const qreal dpr = factor();
    Board::Press(form, 9); // one tile face up with its number, the rest face down

    form.move(screens.at(1)->geometry().topLeft() + QPoint(10, 10));
    QTRY_COMPARE(form.screen(), screens.at(1));
    QCOMPARE(form.devicePixelRatioF(), 2 * dpr);
    form.repaint();

    // Each tile now shows what a tile made on this screen draws, not its old picture resized.
    for (int index : { 0, 9, 35 }) {
        const Tile *tile = form.Picture1(index);
        Tile fresh(index, &form);
        QCOMPARE(fresh.devicePixelRatioF(), 2 * dpr);
        fresh.SetLook(Board::FaceUp(tile) ? Look::FaceUp : Look::FaceDown);
        fresh.DrawFullDisk();
        if (Board::FaceUp(tile))
            fresh.DrawNumber(tile->Tag().toInt());
        QCOMPARE(tile->Image().devicePixelRatio(), 2 * dpr);
        QCOMPARE(tile->Image(), fresh.Image());
    }
}

int main(int argc, char *argv[])
{
    // The density has to be set before the application starts.
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QTemporaryFile screens;
    if (qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")) == QLatin1String("offscreen")
        && screens.open()) {
        screens.write(R"({ "screens": [
            { "name": "left", "x": 0, "y": 0, "width": 2400, "height": 2400, "logicalDpi": 96, "logicalBaseDpi": 96 },
            { "name": "right", "x": 2400, "y": 0, "width": 2400, "height": 2400, "logicalDpi": 96, "logicalBaseDpi": 96 }
        ] })");
        screens.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
        qputenv("QT_SCREEN_SCALE_FACTORS", "left=1;right=2");
    }
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
