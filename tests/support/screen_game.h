// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/desktop.h"
#include "support/screen_tile.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

// A player of the built program's board on a Desktop, with a perfect memory of every picture
// seen, waiting after each press until the screen shows the outcome. The face-up picture of a
// tile is the same for the two tiles of a number and differs between numbers.
class ScreenGame
{
public:
    enum class Turn { Match, Mismatch, Failed };

    // How a tile is pressed, the presses before it numbered from 0: true once the input has
    // reached the window system; false, and why, otherwise.
    using Press = std::function<bool(int index, int number, QString *why)>;

    // Presses with real pointer input in the middle of a tile, the left, middle and right
    // buttons in turn.
    ScreenGame(const Desktop &desktop, Desktop::WindowId window);
    ScreenGame(const Desktop &desktop, Desktop::WindowId window, Press press);

    // Waits until every tile shows face down; false with why otherwise.
    bool WaitForDeal(QString *why);

    // What a test does around each press, where given.
    struct Pace {
        std::function<void()> beforePress; // e.g. a player's pause
        std::function<void(int index)> afterPress; // once the press has reached the window system
    };

    // Plays one turn: first a tile whose partner it has seen, else one it has not seen yet;
    // then that partner, else another unseen tile. Of the unseen tiles it takes the nearest to
    // the tile pressed last (the top left before the first press). Returns once the turn has
    // played out on the screen: both tiles face up for a match, both face down again for a
    // mismatch.
    Turn PlayTurn(const Pace &pace, QString *why);

    bool Won() const { return int(m_found.size()) == ScreenTile::Count; }
    // Once won: whether every number stands on exactly two tiles and the screen still shows
    // each tile as it was seen; false with why otherwise.
    bool BoardShowsEveryPair(QString *why) const;
    int Presses() const { return m_presses; }

private:
    // Waits until the tile shows the state and has stayed the same picture for a while
    // (longer than a refresh); nothing in time.
    std::optional<ScreenTile> waitFor(int index, bool (ScreenTile::*state)() const) const;
    bool reveal(int index, const Pace &pace, QString *why);
    int knownPartner(int index) const;
    int nearestUnseen(int except) const;

    const Desktop &m_desktop;
    Desktop::WindowId m_window;
    Press m_press;
    std::map<int, ScreenTile> m_seen;
    std::set<int> m_found;
    int m_presses = 0;
    int m_last = 0; // the tile pressed last
};
