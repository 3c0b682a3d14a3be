// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/game.h"

#include "tiles/tile.h"

int Game::number(int index) const
{
    return form.Picture1(index)->Tag().toInt();
}
