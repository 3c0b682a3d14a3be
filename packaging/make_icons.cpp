// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the program icon in the desktop's hicolor theme: the scalable drawing as it is, 32 as
// the program's own 16-colour picture, and 48, 64, 128 and 256 rendered from the drawing, so
// that their edges are smooth.
//
// usage: make_icons <icon.xpm> <icon.svg> <theme directory> <icon name>
//        writes <theme directory>/<size>x<size>/apps/<icon name>.png
//        and <theme directory>/scalable/apps/<icon name>.svg

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace
{
constexpr int PictureSize = 32; // pixels, square: the picture is used as it is at this size
constexpr int RenderedSizes[] = { 48, 64, 128, 256 }; // pixels, square

QString appsDir(const QString &themeDir, const QString &size)
{
    return QStringLiteral("%1/%2/apps").arg(themeDir, size);
}

bool save(const QImage &image, const QString &themeDir, const QString &name)
{
    const QString dir = appsDir(themeDir, QStringLiteral("%1x%1").arg(image.width()));
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

QImage rendered(QSvgRenderer &drawing, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool copyDrawing(const QString &svg, const QString &themeDir, const QString &name)
{
    const QString dir = appsDir(themeDir, QStringLiteral("scalable"));
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".svg");
    QFile::remove(file);
    if (!QDir().mkpath(dir) || !QFile::copy(svg, file)) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_icons <icon.xpm> <icon.svg> <theme directory> <icon name>\n");
        return 2;
    }
    const QImage picture = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (picture.size() != QSize(PictureSize, PictureSize)) {
        std::fprintf(stderr, "make_icons: %s is not a %d x %d picture\n", argv[1], PictureSize, PictureSize);
        return 1;
    }
    const QString svg = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer drawing(svg);
    if (!drawing.isValid()) {
        std::fprintf(stderr, "make_icons: cannot read the drawing %s\n", argv[2]);
        return 1;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    bool ok = copyDrawing(svg, themeDir, name) && save(picture, themeDir, name);
    for (int size : RenderedSizes)
        ok = ok && save(rendered(drawing, size), themeDir, name);
    return ok ? 0 : 1;
}
