// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/game_state.h"
#include "platform/colour.h"

#include <QRegion>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class Announcer;
class Label;
class Tile;

// The game's one window: the 6 x 6 board of tiles, the "New Game" and "Exit" labels, the
// footer and the icon. Its handlers run the game, each to its end before the next event.
//
// The keyboard is a second way into the same handlers (app/keyboard.cpp): the board is one
// focus stop with a cursor over its tiles, and "New Game", "Exit" and the icon are the others.
class Form1 : public QWidget
{
    Q_OBJECT

    // app/form1.cpp: the window, its layout and controls, the hover colours, the way out
    // through the title bar, and what a screen reader hears of a tile.
public:
    explicit Form1(QWidget *parent = nullptr);

    void Form_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void Picture1_MouseMove(
        int Index, Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void lblNewGame_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void Label1_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void Label2_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float X, float Y);

    // Controls.
    Tile *Picture1(int index) const { return m_picture1[static_cast<std::size_t>(index)]; }
    int Picture1UBound() const { return static_cast<int>(m_picture1.size()) - 1; }
    Label *lblNewGame() const { return m_lblNewGame; }
    Label *Label1() const { return m_label1; }
    Label *Label2() const { return m_label2; }
    Label *Image1() const { return m_image1; }

    OleColor BackColor() const { return m_backColor; }
    void SetBackColor(OleColor colour);

    const GameState &State() const { return m_state; }

    int CursorIndex() const { return m_cursor; } // the tile that Space presses

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetMenuColours(OleColor newGame, OleColor exit);
    void AnnounceTile(int index);

    // game/deal.cpp: the deal.
public:
    void Form_Load();

    // game/turns.cpp: a press on a tile played out, and the count.
public:
    void Picture1_MouseDown(int Index, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void Image1_Click();

private:
    void RevealTile(std::uint8_t a);
    void ComparePair(std::uint8_t a);
    void UpdateTiles();
    void CheckAllOpen();
    void LockAllTiles();
    QString ClickCountTitle() const;

    // game/menu.cpp: New Game and Exit.
public:
    void lblNewGame_Click();
    void Label1_Click();
    // Ends the program: it never returns, whatever Cancel holds.
    [[noreturn]] void Form_Unload(std::int16_t &Cancel);

    // app/keyboard.cpp: the keyboard's way into the same handlers.
protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void SetUpFocusStops();
    void MoveCursor(int index);
    void PressCursorTile(Qt::KeyboardModifiers Shift);
    void PressTile(int index);
    void ShowMark(bool shown);
    QRegion MarkRegion(const QWidget *focusStop) const;

    // The window's state.
    std::array<Tile *, TileCount> m_picture1 {};
    Label *m_lblNewGame = nullptr;
    Label *m_label1 = nullptr;
    Label *m_label2 = nullptr;
    Label *m_image1 = nullptr;
    Announcer *m_announcer = nullptr; // what a screen reader speaks whatever has the focus
    OleColor m_backColor = DarkGrey;
    GameState m_state;

    bool m_turnRunning = false; // a press is being played out, with events pumped inside it
    bool m_newGamePending = false; // "New Game" came during a turn and waits for its end

    int m_cursor = 0; // the keyboard's position on the board, a tile index
    bool m_markShown = false; // a key moved or used the focus since the last mouse press or move
};
