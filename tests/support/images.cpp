// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/images.h"

#include "tiles/tile.h"

#include <QWidget>

namespace Images
{

QImage Grab(QWidget *widget)
{
    // Converting to one fixed format lets pixels from different grabs and tiles be compared value
    // for value.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect InkBox(const QImage &image, const QImage &base)
{
    // This is the colour each pixel is compared with when there is no base.
    constexpr QRgb ScreenBlack = qRgb(0, 0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // base is read at the same coordinates as image, so it is expected to have image's
            // size.
            const QRgb under = base.isNull() ? ScreenBlack : base.pixel(x, y);
            // Each differing pixel grows the box by union. For example, pixels (2,3) and (5,1)
            // give QRect(2,1,4,3).
            if (image.pixel(x, y) != under)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QSet<QRgb> ColoursOf(const QImage &image)
{
    QSet<QRgb> colours;
    // Each colour goes into the set once, however many pixels have it.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours;
}

QImage RestingDisk(Look look)
{
    // A fresh tile draws the picture, so nothing in the test's own game can affect it.
    Tile tile(0);
    tile.SetLook(look);
    tile.DrawFullDisk();
    return tile.Image();
}

QImage FlipFrame(int frame, Look look)
{
    Tile tile(0);
    tile.SetLook(look);
    tile.DrawFlipFrame(frame, 1, 49);
    return tile.Image();
}

} // namespace Images
