// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/form1.h"
#include "support/fake_clock.h"
#include "support/recording_player.h"

class Tile;

// A fresh deal, with time and sound under the test's control. The window is not shown yet
// (Board::Show).
struct Game {
    FakeClock clock;
    RecordingPlayer player;
    Form1 form;

    Tile *tile(int index) const { return form.Picture1(index); }
    int number(int index) const; // the tile's Tag
    int count() const { return form.State().ClickCount; }
};
