// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tiles/tile.h"

#include <QRect>
#include <QSize>

// The window's fixed layout, written in the design's twips (15 to the pixel) and used in
// pixels.
namespace Layout
{

constexpr int TwipsPerPixel = 15;

constexpr QRect FromTwips(int left, int top, int width, int height)
{
    return { left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel, height / TwipsPerPixel };
}

constexpr QSize ClientSize { 5415 / TwipsPerPixel, 6045 / TwipsPerPixel }; // 361 x 403

// Tile i: a 16-pixel margin, 50-pixel tiles at a pitch of 56, row-major from the top left.
constexpr QRect Picture1(int index)
{
    return FromTwips(240 + 840 * (index % TileColumns), 240 + 840 * (index / TileColumns), 750, 750);
}

constexpr QRect lblNewGame = FromTwips(240, 5400, 930, 195);
constexpr QRect Label1 = FromTwips(240, 5640, 330, 195);
constexpr QRect Label2 = FromTwips(1350, 5400, 3195, 435);
constexpr QRect Image1 = FromTwips(4680, 5340, 480, 480);

} // namespace Layout
