// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the program icon in the sizes of the desktop's hicolor theme, from the one 32 x 32
// picture: 32 as it is, 48 as that picture centred on a transparent square, and 64, 128 and
// 256 with every pixel made a square of 2, 4 or 8 pixels, so edges stay sharp.
//
// usage: make_icons <icon.xpm> <theme directory> <icon name>
//        writes <theme directory>/<size>x<size>/apps/<icon name>.png

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace
{
constexpr int SourceSize = 32; // pixels, square
constexpr int PaddedSize = 48; // pixels, square: the source centred on a transparent square
constexpr int ScaleFactors[] = { 2, 4, 8 }; // whole factors: 64, 128, 256

QImage enlarged(const QImage &source, int factor)
{
    QImage image(source.width() * factor, source.height() * factor, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, source.pixel(x / factor, y / factor));
    }
    return image;
}

QImage padded(const QImage &source, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int offset = (size - source.width()) / 2;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x)
            image.setPixel(offset + x, offset + y, source.pixel(x, y));
    }
    return image;
}

bool save(const QImage &image, const QString &themeDir, const QString &name)
{
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(image.width());
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icons <icon.xpm> <theme directory> <icon name>\n");
        return 2;
    }
    const QImage source = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (source.size() != QSize(SourceSize, SourceSize)) {
        std::fprintf(stderr, "make_icons: %s is not a %d x %d picture\n", argv[1], SourceSize, SourceSize);
        return 1;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    bool ok = save(source, themeDir, name) && save(padded(source, PaddedSize), themeDir, name);
    for (int factor : ScaleFactors)
        ok = ok && save(enlarged(source, factor), themeDir, name);
    return ok ? 0 : 1;
}
