// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

// The icons that installing puts in the hicolor theme, against the program's own 32 x 32
// picture and the scalable drawing of the same design. The theme is the build's, or the one
// named by PARVEX_ICON_THEME_DIR (the package test points it at the installed icons).

namespace
{
const QString IconName = QStringLiteral("io.github.parvex.Parvex");

QString themeDir()
{
    const QString dir = qEnvironmentVariable("PARVEX_ICON_THEME_DIR");
    return dir.isEmpty() ? QStringLiteral(PARVEX_ICON_THEME_DIR) : dir;
}

QString scalableIconFile()
{
    return themeDir() + QStringLiteral("/scalable/apps/") + IconName + QStringLiteral(".svg");
}

QImage themeIcon(int size)
{
    return QImage(QStringLiteral("%1/%2x%2/apps/%3.png").arg(themeDir()).arg(size).arg(IconName))
        .convertToFormat(QImage::Format_ARGB32);
}

QImage programIcon()
{
    return QImage(QStringLiteral(":/parvex.xpm")).convertToFormat(QImage::Format_ARGB32);
}

// The scalable icon as a desktop running on Qt draws it.
QImage renderedByQtSvg(int size)
{
    QSvgRenderer drawing(scalableIconFile());
    if (!drawing.isValid())
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The scalable icon as GTK desktops and software centres draw it, through librsvg.
QImage renderedByLibrsvg(int size)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    QProcess rsvg;
    rsvg.start(QStringLiteral("rsvg-convert"),
        { QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"), QString::number(size),
            QStringLiteral("-o"), png, scalableIconFile() });
    if (!rsvg.waitForFinished(60000) || rsvg.exitStatus() != QProcess::NormalExit || rsvg.exitCode() != 0) {
        qWarning("rsvg-convert (librsvg2-bin, which tools/setup installs) failed: %s %s",
            qPrintable(rsvg.errorString()), rsvg.readAllStandardError().constData());
        return QImage();
    }
    return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

// Colours compared as they show: a fully transparent pixel has no colour of its own.
bool closeTo(QRgb actual, QRgb expected, int tolerance)
{
    if (qAlpha(expected) == 0)
        return qAlpha(actual) <= tolerance;
    return qAbs(qAlpha(actual) - qAlpha(expected)) <= tolerance
        && qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString describe(QRgb colour)
{
    return QStringLiteral("#%1 alpha %2").arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0')).arg(qAlpha(colour));
}

// The colour of the icon at the middle of the picture's pixel (x, y).
QRgb atPictureMiddle(const QImage &icon, double x, double y)
{
    const double scale = icon.width() / 32.0;
    return icon.pixel(static_cast<int>((x + 0.5) * scale), static_cast<int>((y + 0.5) * scale));
}

// Pixels of the picture's thin lines, one or two pixels wide, which no broad area check sees.
struct ThinLine {
    const char *name;
    QRgb colour;
    QVector<QPoint> pixels;
};
const ThinLine ThinLines[] = {
    { "the 7's bar", qRgb(0, 0, 0xFF), { { 7, 6 }, { 8, 6 }, { 9, 6 }, { 10, 6 }, { 11, 6 } } },
    { "the 7's stem", qRgb(0, 0, 0xFF),
        { { 11, 7 }, { 10, 8 }, { 10, 9 }, { 9, 10 }, { 9, 11 }, { 9, 12 } } },
    { "the highlight", qRgb(0xC0, 0xC0, 0xFF), { { 16, 17 }, { 17, 16 }, { 18, 15 }, { 19, 15 } } },
    { "the shadows", qRgb(0, 0, 0x60), { { 9, 21 }, { 10, 21 }, { 28, 28 }, { 30, 25 } } },
};
} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Catches a theme icon that is not the program's picture, or a picture grown past 16 colours.
    void smallestIconIsTheProgramsPicture();
    // Catches a scalable icon missing from the theme, or not the drawing in the source.
    void scalableIconIsTheDrawing();
    // Catches a drawing that strays from the picture's design (a disk moved, a colour changed,
    // a shadow lost), a rendered icon that is not the drawing, and a drawing that one of the
    // two renderers desktops use cannot draw.
    void iconFollowsThePicturesDesign_data();
    void iconFollowsThePicturesDesign();
    // Catches a lost or misplaced number, highlight or shadow: lines one or two pixels wide in
    // the picture, which also show a disk moved by a pixel.
    void iconDrawsThePicturesThinLines_data();
    void iconDrawsThePicturesThinLines();
    // Catches enlargements of the picture (hard steps) in place of renderings (smooth edges).
    void largerIconsHaveSmoothEdges_data();
    void largerIconsHaveSmoothEdges();

private:
    void addRenderings(int smallest);
    QImage rendering(const QString &by, int size);
};

void TestIcons::smallestIconIsTheProgramsPicture()
{
    const QImage source = programIcon();
    QCOMPARE(source.size(), QSize(32, 32));
    QVERIFY(source.pixelColor(0, 31).alpha() == 0); // the picture has transparent corners
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            colours.insert(source.pixel(x, y));
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
    QCOMPARE(themeIcon(32), source);
}

void TestIcons::scalableIconIsTheDrawing()
{
    QFile installed(scalableIconFile());
    QVERIFY2(installed.open(QIODevice::ReadOnly), qPrintable(scalableIconFile()));
    QFile drawing(QStringLiteral(PARVEX_ICON_DRAWING));
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), drawing.readAll());
}

void TestIcons::addRenderings(int smallest)
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<int>("size");
    for (int size : { 48, 64, 128, 256 }) {
        if (size >= smallest)
            QTest::addRow("%d made at build time", size) << QStringLiteral("theme") << size;
    }
    QTest::newRow("256 by Qt SVG") << QStringLiteral("Qt SVG") << 256;
    QTest::newRow("256 by librsvg") << QStringLiteral("librsvg") << 256;
    if (48 >= smallest)
        QTest::newRow("48 by librsvg") << QStringLiteral("librsvg") << 48;
}

QImage TestIcons::rendering(const QString &by, int size)
{
    if (by == QLatin1String("theme"))
        return themeIcon(size);
    return by == QLatin1String("librsvg") ? renderedByLibrsvg(size) : renderedByQtSvg(size);
}

void TestIcons::iconFollowsThePicturesDesign_data()
{
    addRenderings(48);
}

void TestIcons::iconFollowsThePicturesDesign()
{
    QFETCH(QString, by);
    QFETCH(int, size);
    const QImage icon = rendering(by, size);
    QCOMPARE(icon.size(), QSize(size, size));
    const QImage picture = programIcon();
    // Every pixel of the picture inside an area of one colour (the pixel and its eight
    // neighbours alike) is that colour in the icon too; at the areas' edges the drawing is
    // smoother than the picture and may differ.
    int checked = 0;
    for (int y = 1; y < 31; ++y) {
        for (int x = 1; x < 31; ++x) {
            const QRgb colour = picture.pixel(x, y);
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy) {
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = picture.pixel(x + dx, y + dy) == colour;
            }
            if (!inside)
                continue;
            ++checked;
            const QRgb actual = atPictureMiddle(icon, x, y);
            QVERIFY2(closeTo(actual, colour, 8),
                qPrintable(QStringLiteral("picture pixel %1, %2: %3 in the picture, %4 in the icon")
                               .arg(x)
                               .arg(y)
                               .arg(describe(colour), describe(actual))));
        }
    }
    QVERIFY2(checked > 400, qPrintable(QStringLiteral("only %1 pixels inside areas").arg(checked)));
}

void TestIcons::iconDrawsThePicturesThinLines_data()
{
    // Below 128 pixels a line one picture pixel wide is under four pixels and blends with what
    // lies beside it.
    addRenderings(128);
}

void TestIcons::iconDrawsThePicturesThinLines()
{
    QFETCH(QString, by);
    QFETCH(int, size);
    const QImage icon = rendering(by, size);
    QCOMPARE(icon.size(), QSize(size, size));
    for (const ThinLine &line : ThinLines) {
        for (const QPoint &pixel : line.pixels) {
            QCOMPARE(programIcon().pixel(pixel), line.colour); // the table is the picture's
            const QRgb actual = atPictureMiddle(icon, pixel.x(), pixel.y());
            QVERIFY2(closeTo(actual, line.colour, 12),
                qPrintable(QStringLiteral("%1 at picture pixel %2, %3: %4")
                               .arg(QLatin1String(line.name))
                               .arg(pixel.x())
                               .arg(pixel.y())
                               .arg(describe(actual))));
        }
    }
}

void TestIcons::largerIconsHaveSmoothEdges_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("48") << 48;
    QTest::newRow("64") << 64;
    QTest::newRow("128") << 128;
    QTest::newRow("256") << 256;
}

void TestIcons::largerIconsHaveSmoothEdges()
{
    QFETCH(int, size);
    const QImage icon = themeIcon(size);
    QCOMPARE(icon.size(), QSize(size, size));
    // The disks' outlines fade out over partly transparent pixels, all round.
    int partlyTransparent = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int alpha = qAlpha(icon.pixel(x, y));
            partlyTransparent += alpha > 0 && alpha < 255;
        }
    }
    QVERIFY2(partlyTransparent >= size,
        qPrintable(QStringLiteral("%1 partly transparent").arg(partlyTransparent)));
}

QTEST_GUILESS_MAIN(TestIcons)
#include "tst_icons.moc"
