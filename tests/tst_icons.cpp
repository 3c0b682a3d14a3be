// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QImage>
#include <QTest>

// The icons that installing puts in the hicolor theme, as the build made them, against the
// program's own 32 x 32 picture.

namespace
{
QImage themeIcon(int size)
{
    return QImage(QStringLiteral(PARVEX_ICON_THEME_DIR "/%1x%1/apps/io.github.parvex.Parvex.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

QImage programIcon()
{
    return QImage(QStringLiteral(":/parvex.xpm")).convertToFormat(QImage::Format_ARGB32);
}
} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Catches a theme icon that is not the program's picture, or lost its transparency.
    void smallestIconIsTheProgramsPicture();
    // Catches a 48 x 48 icon stretched, or placed off centre on its square.
    void iconOf48IsThePictureCentredOnATransparentSquare();
    // Catches blurred or misaligned enlargements: every pixel becomes a sharp square.
    void largerIconsEnlargeEveryPixelByAWholeFactor_data();
    void largerIconsEnlargeEveryPixelByAWholeFactor();
};

void TestIcons::smallestIconIsTheProgramsPicture()
{
    const QImage source = programIcon();
    QCOMPARE(source.size(), QSize(32, 32));
    QVERIFY(source.pixelColor(0, 31).alpha() == 0); // the picture has transparent corners
    QCOMPARE(themeIcon(32), source);
}

void TestIcons::iconOf48IsThePictureCentredOnATransparentSquare()
{
    const QImage source = programIcon();
    const QImage icon = themeIcon(48);
    QCOMPARE(icon.size(), QSize(48, 48));
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
            const QRgb expected = inside ? source.pixel(x - 8, y - 8) : qRgba(0, 0, 0, 0);
            if (qAlpha(expected) == 0 && qAlpha(icon.pixel(x, y)) == 0)
                continue; // fully transparent: the colour does not matter
            QVERIFY2(icon.pixel(x, y) == expected, qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
        }
    }
}

void TestIcons::largerIconsEnlargeEveryPixelByAWholeFactor_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("64") << 64;
    QTest::newRow("128") << 128;
    QTest::newRow("256") << 256;
}

void TestIcons::largerIconsEnlargeEveryPixelByAWholeFactor()
{
    QFETCH(int, size);
    const QImage source = programIcon();
    const QImage icon = themeIcon(size);
    QCOMPARE(icon.size(), QSize(size, size));
    const int factor = size / 32;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            QVERIFY2(icon.pixel(x, y) == source.pixel(x / factor, y / factor),
                qPrintable(QStringLiteral("at %1, %2").arg(x).arg(y)));
        }
    }
}

QTEST_GUILESS_MAIN(TestIcons)
#include "tst_icons.moc"
