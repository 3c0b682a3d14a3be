// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tiles/flip.h"

#include "platform/events.h"

constexpr int FramePauseMs = 1;

void FlipTiles(std::initializer_list<Tile *> tiles, Look look, std::uint8_t edgeLeft, std::uint8_t edgeRight)
{
    for (int frame = 1; frame <= FlipFrames; ++frame) {
        // The look changes before this frame is drawn, so it and every later frame use the new
        // colours; with edges 0 and 50, frame 24 spans 24 to 26.
        if (frame == FlipTurnFrame) {
            for (Tile *tile : tiles)
                tile->SetLook(look);
        }
        // Every tile draws the frame before the single event pump, so a pair shows each frame
        // together.
        for (Tile *tile : tiles)
            tile->DrawFlipFrame(frame, edgeLeft, edgeRight);
        PumpEvents();
        Sleep(FramePauseMs);
    }
}
