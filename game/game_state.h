// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>

// A flag is a 16-bit integer: true has every bit set, false none, and negation is the
// bitwise complement. It tests true when it is not zero.
using Flag = std::int16_t;
constexpr Flag TrueFlag = -1;
constexpr Flag FalseFlag = 0;
constexpr Flag Not(Flag flag)
{
    return static_cast<Flag>(~flag);
}

constexpr int TileCount = 36; // a 6 x 6 board

// What the main window keeps for the game, besides what its tiles carry. All zero at start.
struct GameState {
    std::uint8_t EdgeLeft = 0; // left edge base of the flip frames, 1 before every flip
    std::uint8_t EdgeRight = 0; // right edge base of the flip frames, 49 before every flip
    std::uint8_t ShownValue = 0; // number of the tile revealed last
    std::array<std::uint8_t, TileCount> Cells {}; // the deal's work area: number per position, 0 = empty
    std::uint8_t RandomIndex = 0; // position drawn last during the deal
    std::uint8_t PairValue = 0; // number being placed during the deal
    std::uint8_t FirstIndex = 0; // tile opened first in the current turn
    std::uint8_t LastIndex = 0; // highest tile index, 35
    Flag FirstOpen = FalseFlag; // the first tile of a turn is up and waits for its partner
    Flag PairToggle = FalseFlag; // alternates at every placement of the deal
    Flag AllOpen = FalseFlag; // every tile is face up
    std::int16_t ClickCount = 0; // tiles revealed in this game
};
