// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"

#include "platform/events.h"
#include "sound/sound.h"
#include "tiles/flip.h"
#include "tiles/tile.h"

#include <limits>

constexpr int MismatchPauseMs = 500; // how long a mismatched pair stays up
constexpr std::uint8_t FlipEdgeLeft = 1; // pixels
constexpr std::uint8_t FlipEdgeRight = 49; // pixels

void Form1::Picture1_MouseDown(int Index, Qt::MouseButton, Qt::KeyboardModifiers, float X, float Y)
{
    // Presses on the black corners around the disk do not count.
    if (!Picture1(Index)->HitTest(X, Y))
        return;
    m_turnRunning = true;
    setWindowTitle(QStringLiteral("Parvex"));
    RevealTile(static_cast<std::uint8_t>(Index));
    // The count stops at the top of its 16-bit range rather than wrap to a negative one.
    if (m_state.ClickCount < std::numeric_limits<std::int16_t>::max())
        ++m_state.ClickCount;
    ComparePair(static_cast<std::uint8_t>(Index));
    m_turnRunning = false;

    // A "New Game" that arrived while the turn played out was held back until now.
    if (m_newGamePending) {
        m_newGamePending = false;
        lblNewGame_Click();
    }
}

void Form1::Image1_Click()
{
    setWindowTitle(ClickCountTitle());
}

void Form1::RevealTile(std::uint8_t a)
{
    LockAllTiles();
    m_state.EdgeLeft = FlipEdgeLeft;
    m_state.EdgeRight = FlipEdgeRight;
    PlaySoundRes(FlipSound);
    FlipTiles({ Picture1(a) }, Look::FaceUp, m_state.EdgeLeft, m_state.EdgeRight);
    m_state.ShownValue = static_cast<std::uint8_t>(Picture1(a)->Tag().toInt());
    Picture1(a)->DrawNumber(m_state.ShownValue);
    PumpEvents();

    m_state.FirstOpen = Not(m_state.FirstOpen);
    if (m_state.FirstOpen) {
        m_state.FirstIndex = a;
        UpdateTiles();
    }
}

void Form1::ComparePair(std::uint8_t a)
{
    if (m_state.FirstOpen)
        return;
    if (Picture1(a)->Tag() != Picture1(m_state.FirstIndex)->Tag()) {
        PumpEvents();
        Sleep(MismatchPauseMs);
        m_state.EdgeLeft = FlipEdgeLeft;
        m_state.EdgeRight = FlipEdgeRight;
        PlaySoundRes(FlipBackSound);
        FlipTiles({ Picture1(a), Picture1(m_state.FirstIndex) }, Look::FaceDown, m_state.EdgeLeft,
            m_state.EdgeRight);
    }
    UpdateTiles();
}

void Form1::UpdateTiles()
{
    CheckAllOpen();
    if (m_state.AllOpen) {
        setWindowTitle(ClickCountTitle());
        PlaySoundRes(WinSound);
        return;
    }
    for (int i = 0; i <= m_state.LastIndex; ++i)
        Picture1(i)->SetEnabled(Picture1(i)->ForeColor() != TileBlue);
}

void Form1::CheckAllOpen()
{
    m_state.AllOpen = TrueFlag;
    for (int i = 0; i <= m_state.LastIndex; ++i) {
        if (Picture1(i)->ForeColor() == TileDarkBlue) {
            m_state.AllOpen = FalseFlag;
            return;
        }
    }
}

void Form1::LockAllTiles()
{
    for (int i = 0; i <= m_state.LastIndex; ++i)
        Picture1(i)->SetEnabled(false);
}

QString Form1::ClickCountTitle() const
{
    return QStringLiteral("You clicked %1 times").arg(m_state.ClickCount);
}
