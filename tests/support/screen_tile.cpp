// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/screen_tile.h"

std::optional<ScreenTile> ScreenTile::FromImage(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    ScreenTile tile;
    tile.pixels.reserve(Side * Side);
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x)
            tile.pixels.push_back(quint32(image.pixel(x, y) & 0xFFFFFF));
    }
    return tile;
}

bool ScreenTile::HasInkInside(quint32 fill) const
{
    // Only the 30 by 30 square from 10 to 39 on each axis is looked at; any pixel other than fill
    // there counts as ink.
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 40; ++x) {
            if (at(x, y) != fill)
                return true;
        }
    }
    return false;
}
