// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"

#include "platform/random.h"
#include "tiles/tile.h"

#include <cmath>

void Form1::Form_Load()
{
    GameState &s = m_state;
    s.LastIndex = static_cast<std::uint8_t>(Picture1UBound());
    Randomize();
    s.Cells.fill(0);

    // Numbers go out in placement order, 1 1 2 2 ... 18 18, each to a random empty position.
    for (int i = 0; i <= s.LastIndex; ++i) {
        if (!s.PairToggle)
            ++s.PairValue;
        s.PairToggle = Not(s.PairToggle);
        do {
            // Rounding (halves to even) makes positions 0 and 35 half as likely per draw.
            s.RandomIndex = static_cast<std::uint8_t>(std::nearbyint(Rnd() * s.LastIndex));
        } while (s.Cells[s.RandomIndex] != 0);
        s.Cells[s.RandomIndex] = s.PairValue;
    }

    for (int i = 0; i <= s.LastIndex; ++i)
        Picture1(i)->SetTag(QString::number(s.Cells[i]));
    SetBackColor(Black);
    for (int i = 0; i <= s.LastIndex; ++i)
        Picture1(i)->DrawFullDisk();
    s.ClickCount = 0;
}
