// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tiles/tile.h"

#include <cstdint>
#include <initializer_list>

// Turns one tile, or a pair in step, over to the given look in 49 frames: the disk narrows to
// its edge in the old colours, changes look at the edge-on frame, and widens in the new ones.
// Every frame is shown (one PumpEvents, which returns once the screen has shown it) and
// followed by a 1 ms pause, so a flip lasts 49 refreshes of the screen.
void FlipTiles(std::initializer_list<Tile *> tiles, Look look, std::uint8_t edgeLeft, std::uint8_t edgeRight);
