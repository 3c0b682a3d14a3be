// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"

#include "platform/program.h"
#include "sound/sound.h"
#include "tiles/tile.h"

void Form1::lblNewGame_Click()
{
    // A turn still playing out would carry on into the new board; hold the command back
    // until it has ended (Picture1_MouseDown runs it then).
    if (m_turnRunning) {
        m_newGamePending = true;
        return;
    }
    StopSound();
    PlaySoundRes(NewGameSound);
    m_state.AllOpen = FalseFlag;
    m_state.PairToggle = FalseFlag;
    m_state.FirstOpen = FalseFlag;
    for (int i = 0; i <= m_state.LastIndex; ++i) {
        Tile *tile = Picture1(i);
        tile->SetEnabled(true);
        tile->SetFillColor(TileBlue);
        tile->SetForeColor(TileDarkBlue);
    }
    m_state.PairValue = 0;
    setWindowTitle(QStringLiteral("Parvex"));
    Form_Load();
    // The keyboard's cursor starts the new board at the top left, as at start.
    MoveCursor(0);
}

void Form1::Label1_Click()
{
    close();
}

void Form1::Form_Unload(std::int16_t &)
{
    StopSound();
    EndProgram();
}
