// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/fonts.h"
#include "platform/label.h"
#include "platform/window.h"
#include "support/board.h"
#include "support/images.h"
#include "tiles/tile.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

namespace
{
// Colours as the screen shows them, written out here rather than converted.
constexpr QRgb ScreenBlack = qRgb(0, 0, 0);
constexpr QRgb ScreenRed = qRgb(255, 0, 0);
constexpr QRgb ScreenGreen = qRgb(0, 255, 0);
constexpr QRgb ScreenLightBlue = qRgb(192, 192, 255);
constexpr QRgb ScreenDarkGrey = qRgb(64, 64, 64);

Label *labelNamed(const Form1 &form, const QString &name)
{
    if (name == QLatin1String("lblNewGame"))
        return form.lblNewGame();
    if (name == QLatin1String("Label1"))
        return form.Label1();
    if (name == QLatin1String("Label2"))
        return form.Label2();
    return form.Image1();
}

// A place to move the pointer to: a control of the window and a point on it.
struct Spot {
    QWidget *widget;
    QPoint at;
};

constexpr int HoverTile = 14;
constexpr int DisabledTile = 21;

Spot spotNamed(const Form1 &form, const QString &name, QPoint at)
{
    if (name == QLatin1String("tile"))
        return { form.Picture1(HoverTile), at };
    if (name == QLatin1String("disabled tile"))
        return { form.Picture1(DisabledTile), at };
    if (name == QLatin1String("background"))
        return { const_cast<Form1 *>(&form), at };
    return { labelNamed(form, name), at };
}

struct MenuColours {
    OleColor newGame;
    OleColor exit;
};

MenuColours menuColours(const Form1 &form)
{
    return { form.lblNewGame()->ForeColor(), form.Label1()->ForeColor() };
}
} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tilesFormASixBySixGrid();
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void windowHasAFixedClientAreaAndNoMaximise();
    void windowIsCentredWhenShown();
    void lateFrameCentresOnlyWhenItCanBeAFrame_data();
    void lateFrameCentresOnlyWhenItCanBeAFrame();
    void windowIsTitledAndCarriesTheIcon();
    void windowIsAForm1ToQt();
    void labelsShowTheirColoursOnBlack_data();
    void labelsShowTheirColoursOnBlack();
    void footerWrapsOntoTwoLinesInsideItsBox();
    void fontsAskForMsSansSerifAndGetAnInstalledFace();
    void menuTextsFitTheirBoxes_data();
    void menuTextsFitTheirBoxes();
    void windowIsBlackAndNeverDarkGrey();
    void bothMenuLabelsStartRed();
    void hoverSetsTheMenuColours_data();
    void hoverSetsTheMenuColours();
};

// Catches a tile out of the grid: 16-pixel margin, 50-pixel tiles at a pitch of 56, row-major.
void TestLayout::tilesFormASixBySixGrid()
{
    Form1 form;
    QCOMPARE(form.Picture1UBound(), 35);
    for (int i = 0; i <= 35; ++i) {
        QCOMPARE(form.Picture1(i)->Index(), i);
        QCOMPARE(form.Picture1(i)->parentWidget(), &form);
        QCOMPARE(form.Picture1(i)->geometry(), QRect(16 + 56 * (i % 6), 16 + 56 * (i / 6), 50, 50));
    }
}

void TestLayout::controlsSitAtTheirPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("tile 0, top left") << QStringLiteral("tile 0") << QRect(16, 16, 50, 50);
    QTest::newRow("tile 5, top right") << QStringLiteral("tile 5") << QRect(296, 16, 50, 50);
    QTest::newRow("tile 30, bottom left") << QStringLiteral("tile 30") << QRect(16, 296, 50, 50);
    QTest::newRow("tile 35, bottom right") << QStringLiteral("tile 35") << QRect(296, 296, 50, 50);
    QTest::newRow("lblNewGame") << QStringLiteral("lblNewGame") << QRect(16, 360, 62, 13);
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(16, 376, 22, 13);
    QTest::newRow("Label2") << QStringLiteral("Label2") << QRect(90, 360, 213, 29);
    QTest::newRow("Image1") << QStringLiteral("Image1") << QRect(312, 356, 32, 32);
}

// Catches a control placed or sized off its pixel in the window.
void TestLayout::controlsSitAtTheirPlaces()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *widget = control.startsWith(QLatin1String("tile "))
        ? static_cast<QWidget *>(form.Picture1(control.mid(5).toInt()))
        : labelNamed(form, control);
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
}

// Catches a window the user could resize or maximise. Offscreen, a maximise request ignores a
// fixed size, so the limits and the flags are what can be checked.
void TestLayout::windowHasAFixedClientAreaAndNoMaximise()
{
    Form1 form;
    QCOMPARE(form.minimumSize(), QSize(361, 403));
    QCOMPARE(form.maximumSize(), QSize(361, 403));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowTitleHint);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(361, 403));
    form.resize(500, 500);
    QCOMPARE(form.size(), QSize(361, 403));
}

// Catches a window shown where the platform puts it instead of at the centre of the screen, and
// one whose client area is centred without its frame, which then sits low under a window
// manager's title bar. Where the frame is known only once the window is mapped, the window
// moves to the centre then.
void TestLayout::windowIsCentredWhenShown()
{
    Form1 form;
    ShowCentred(form);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    const auto offCentre = [&] {
        const QRect frame = form.frameGeometry();
        return frame.topLeft() - area.topLeft()
            - QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
    };
    const auto where = [&] {
        return QStringLiteral("frame %1,%2 %3 x %4 in %5,%6 %7 x %8")
            .arg(form.frameGeometry().x())
            .arg(form.frameGeometry().y())
            .arg(form.frameGeometry().width())
            .arg(form.frameGeometry().height())
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height());
    };
    QTRY_VERIFY2(std::abs(offCentre().x()) <= 1 && std::abs(offCentre().y()) <= 1, qPrintable(where()));
    QCOMPARE(form.size(), QSize(361, 403));
}

void TestLayout::lateFrameCentresOnlyWhenItCanBeAFrame_data()
{
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QPoint>("client"); // where the client area goes; (-1, -1) for not yet
    const QPoint notYet(-1, -1);
    // A screen of 1024 x 768 and the window's 361 x 403 client area.
    QTest::newRow("openbox") << QMargins(1, 20, 1, 1) << QPoint(331, 192);
    QTest::newRow("KWin, sized") << QMargins(0, 41, 0, 0) << QPoint(331, 203);
    QTest::newRow("i3, floating") << QMargins(2, 18, 2, 2) << QPoint(331, 190);
    QTest::newRow("a border only") << QMargins(4, 4, 4, 4) << QPoint(331, 182);
    QTest::newRow("no frame yet") << QMargins() << notYet;
    QTest::newRow("KWin's 1 x 1 frame") << QMargins(0, 0, -360, -402) << notYet;
    QTest::newRow("client out at the left") << QMargins(-2, 20, 1, 1) << notYet;
    QTest::newRow("client out at the top") << QMargins(1, -20, 1, 1) << notYet;
}

// Catches a window centred on margins that cannot be a frame's, which put its top left corner
// at the screen's centre under KWin, and one not centred on a frame that is. The window
// manager's frame known only after mapping.
void TestLayout::lateFrameCentresOnlyWhenItCanBeAFrame()
{
    QFETCH(QMargins, margins);
    QFETCH(QPoint, client);
    const std::optional<QPoint> origin = CentredInFrame(margins, QRect(0, 0, 1024, 768), QSize(361, 403));
    QCOMPARE(origin.value_or(QPoint(-1, -1)), client);
}

// Catches a Form1 without its own meta-object, which Qt takes for a plain QWidget: qobject_cast
// finds nothing and its class name is QWidget's.
void TestLayout::windowIsAForm1ToQt()
{
    Form1 form;
    QObject *object = &form;
    QCOMPARE(object->metaObject()->className(), "Form1");
    QCOMPARE(qobject_cast<Form1 *>(object), &form);
    QVERIFY(!qobject_cast<Form1 *>(form.Picture1(0)));
}

// Catches a missing title or icon, or an icon that is not the 16-colour picture in Image1.
void TestLayout::windowIsTitledAndCarriesTheIcon()
{
    Form1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Parvex"));
    QVERIFY(!form.windowIcon().isNull());
    const QImage shown = form.Image1()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(form.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), shown);
    QVERIFY(Images::ColoursOf(shown).size() <= 16);
    QVERIFY(Images::ColoursOf(shown).size() >= 2);
}

void TestLayout::labelsShowTheirColoursOnBlack_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("textColour");
    QTest::newRow("lblNewGame") << QStringLiteral("lblNewGame") << QStringLiteral("New Game") << ScreenRed;
    QTest::newRow("Label1") << QStringLiteral("Label1") << QStringLiteral("Exit") << ScreenRed;
    QTest::newRow("Label2") << QStringLiteral("Label2") << QString() << ScreenLightBlue;
}

// Catches a wrong caption, text colour or a see-through background, in the pixels shown.
void TestLayout::labelsShowTheirColoursOnBlack()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QRgb, textColour);
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Label *label = labelNamed(form, control);
    if (!text.isEmpty())
        QCOMPARE(label->text(), text);
    QVERIFY(label->autoFillBackground());
    QCOMPARE(label->palette().color(QPalette::Window).rgb(), ScreenBlack);
    QCOMPARE(label->palette().color(QPalette::WindowText).rgb(), textColour);

    // Text pixels blend from the black background up to the full text colour.
    const QImage shown = Images::Grab(label);
    QCOMPARE(shown.pixel(shown.width() - 1, shown.height() - 1), ScreenBlack);
    const QSet<QRgb> colours = Images::ColoursOf(shown);
    QVERIFY(colours.contains(textColour));
    for (const QRgb colour : colours) {
        QVERIFY2(qRed(colour) <= qRed(textColour) && qGreen(colour) <= qGreen(textColour)
                && qBlue(colour) <= qBlue(textColour),
            qPrintable(QString::number(colour, 16)));
    }
}

// Catches a footer that runs past its 213 x 29 box or stays on one line.
void TestLayout::footerWrapsOntoTwoLinesInsideItsBox()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Label *footer = form.Label2();
    QVERIFY(footer->wordWrap());
    QVERIFY(!footer->text().trimmed().isEmpty());

    const QFontMetricsF metrics(footer->font());
    const QRectF needed = metrics.boundingRect(
        QRectF(0, 0, 213, 1000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, footer->text());
    QVERIFY2(needed.width() <= 213 && needed.height() <= 29,
        qPrintable(QStringLiteral("needs %1 x %2").arg(needed.width()).arg(needed.height())));
    QVERIFY(needed.height() > metrics.lineSpacing());

    // Two bands of ink, one per line, with blank rows between them and nothing cut at the
    // bottom edge.
    const QImage shown = Images::Grab(footer);
    std::vector<bool> inked;
    for (int y = 0; y < shown.height(); ++y) {
        bool any = false;
        for (int x = 0; x < shown.width(); ++x)
            any = any || shown.pixel(x, y) != ScreenBlack;
        inked.push_back(any);
    }
    int bands = 0;
    for (std::size_t y = 0; y < inked.size(); ++y)
        bands += inked[y] && (y == 0 || !inked[y - 1]) ? 1 : 0;
    QCOMPARE(bands, 2);
    QVERIFY(!inked.back());
}

// Catches fonts asked for by another name, at another size or weight, or a fallback to a face
// that is not installed.
void TestLayout::fontsAskForMsSansSerifAndGetAnInstalledFace()
{
    Form1 form;
    const QStringList installed = QFontDatabase::families();
    const QString expectedFace = installed.contains(QStringLiteral("MS Sans Serif"))
        ? QStringLiteral("MS Sans Serif")
        : QStringLiteral("Liberation Sans");
    for (Label *label : { form.lblNewGame(), form.Label1(), form.Label2() }) {
        QCOMPARE(label->font().families().value(0), QStringLiteral("MS Sans Serif"));
        const QFontInfo info(label->font());
        QCOMPARE(info.family(), expectedFace);
        QCOMPARE(info.pixelSize(), 11); // 8.25 pt at 96 dpi
        QVERIFY(info.bold());
    }
    const QFont tileFont = SansSerifFont(13.5, true);
    QCOMPARE(tileFont.families().value(0), QStringLiteral("MS Sans Serif"));
    const QFontInfo tileInfo(tileFont);
    QCOMPARE(tileInfo.family(), expectedFace);
    QVERIFY(installed.contains(tileInfo.family()));
    QCOMPARE(tileInfo.pixelSize(), 18); // 13.5 pt at 96 dpi
    QVERIFY(tileInfo.bold());
}

void TestLayout::menuTextsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("New Game") << QStringLiteral("lblNewGame");
    QTest::newRow("Exit") << QStringLiteral("Label1");
}

// Catches a substitute face too wide or tall for the menu labels' boxes, which would cut the
// words off.
void TestLayout::menuTextsFitTheirBoxes()
{
    QFETCH(QString, control);
    Form1 form;
    Label *label = labelNamed(form, control);
    const QFontMetricsF metrics(label->font());
    const QRectF ink = metrics.tightBoundingRect(label->text());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
        qPrintable(QStringLiteral("%1 wide in %2")
                       .arg(metrics.horizontalAdvance(label->text()))
                       .arg(label->width())));
    QVERIFY2(metrics.height() <= label->height(),
        qPrintable(QStringLiteral("%1 high in %2").arg(metrics.height()).arg(label->height())));
    QVERIFY(ink.right() <= label->width());
}

// Catches a deal that does not paint the window black before it is first seen.
void TestLayout::windowIsBlackAndNeverDarkGrey()
{
    Form1 form;
    QCOMPARE(form.BackColor(), OleColor(0x00000000));
    QCOMPARE(form.palette().color(QPalette::Window).rgb(), ScreenBlack);
    QVERIFY(form.autoFillBackground());
    QVERIFY(!Images::ColoursOf(Images::Grab(&form)).contains(ScreenDarkGrey));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shown = Images::Grab(&form);
    QVERIFY(!Images::ColoursOf(shown).contains(ScreenDarkGrey));
    for (const QPoint between : { QPoint(68, 40), QPoint(40, 69), QPoint(5, 5), QPoint(355, 200),
             QPoint(200, 350), QPoint(350, 398), QPoint(85, 395) })
        QCOMPARE(shown.pixel(between), ScreenBlack);
}

// Catches labels that start in another colour.
void TestLayout::bothMenuLabelsStartRed()
{
    Form1 form;
    QCOMPARE(form.lblNewGame()->ForeColor(), OleColor(0x000000FF));
    QCOMPARE(form.Label1()->ForeColor(), OleColor(0x000000FF));
}

void TestLayout::hoverSetsTheMenuColours_data()
{
    // Each row starts from a pointer already over "from" (or nowhere), so that the move onto
    // "to" has something visible to change, and the icon rows have something to keep.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<OleColor>("newGame");
    QTest::addColumn<OleColor>("exit");
    constexpr OleColor red = 0x000000FF;
    constexpr OleColor green = 0x0000FF00;
    const QString nowhere;
    QTest::newRow("onto New Game") << nowhere << "lblNewGame" << QPoint(3, 4) << green << red;
    QTest::newRow("onto Exit") << nowhere << "Label1" << QPoint(3, 4) << red << green;
    QTest::newRow("New Game onto Exit") << "lblNewGame"
                                        << "Label1" << QPoint(5, 6) << red << green;
    QTest::newRow("Exit onto New Game") << "Label1"
                                        << "lblNewGame" << QPoint(5, 6) << green << red;
    QTest::newRow("New Game onto a tile") << "lblNewGame"
                                          << "tile" << QPoint(25, 25) << red << red;
    QTest::newRow("Exit onto a tile's corner") << "Label1"
                                               << "tile" << QPoint(1, 1) << red << red;
    QTest::newRow("Exit onto a disabled tile") << "Label1"
                                               << "disabled tile" << QPoint(25, 25) << red << red;
    QTest::newRow("New Game onto the background") << "lblNewGame"
                                                  << "background" << QPoint(4, 200) << red << red;
    QTest::newRow("Exit onto the footer") << "Label1"
                                          << "Label2" << QPoint(7, 8) << red << red;
    QTest::newRow("New Game onto the icon") << "lblNewGame"
                                            << "Image1" << QPoint(16, 16) << green << red;
    QTest::newRow("Exit onto the icon") << "Label1"
                                        << "Image1" << QPoint(16, 16) << red << green;
}

// Catches a hover rule that is wrong for a control, an icon that changes the colours, and a
// disabled tile that swallows the pointer moves instead of passing them to the window.
void TestLayout::hoverSetsTheMenuColours()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QPoint, at);
    QFETCH(OleColor, newGame);
    QFETCH(OleColor, exit);

    Form1 form;
    form.Picture1(DisabledTile)->SetEnabled(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (!from.isEmpty()) {
        const Spot start = spotNamed(form, from, QPoint(2, 2));
        Board::MoveOver(start.widget, start.at);
    }
    const MenuColours before = menuColours(form);
    const bool unchanged = to == QLatin1String("Image1");
    QCOMPARE(before.newGame == newGame && before.exit == exit, unchanged);

    const Spot target = spotNamed(form, to, at);
    QSignalSpy iconMoves(form.Image1(), &Label::MouseMove);
    QSignalSpy tileMoves(form.Picture1(DisabledTile), &Tile::MouseMove);
    Board::MoveOver(target.widget, target.at);

    QCOMPARE(menuColours(form).newGame, newGame);
    QCOMPARE(menuColours(form).exit, exit);
    if (unchanged)
        QCOMPARE(iconMoves.count(), 1); // the move did reach the icon, and changed nothing
    if (to == QLatin1String("disabled tile"))
        QCOMPARE(tileMoves.count(), 0); // the window, not the tile, heard it

    // The colours are what the labels show.
    for (const auto &[label, colour] :
        { std::pair { form.lblNewGame(), newGame }, { form.Label1(), exit } }) {
        const QSet<QRgb> shown = Images::ColoursOf(Images::Grab(label));
        QVERIFY(shown.contains(ToRgb(colour)));
        const OleColor other = colour == 0x000000FF ? 0x0000FF00 : 0x000000FF;
        QVERIFY(!shown.contains(ToRgb(other)));
    }
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
