// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/x11_session.h"

#include <QPoint>
#include <QString>

#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The board of the built program as the screen shows it, read through an X11Session.
namespace ScreenBoard
{

constexpr int TileCount = 36;
constexpr int TileSize = 50; // pixels

QPoint TileOrigin(int index); // in the window's client area

// What one tile shows on the screen, row by row as 0xRRGGBB.
struct Picture {
    std::vector<quint32> pixels;
    quint32 at(int x, int y) const { return pixels[std::size_t(y * TileSize + x)]; }
    bool operator==(const Picture &) const = default;
    auto operator<=>(const Picture &) const = default;
};

std::optional<Picture> GrabTile(const X11Session &x, X11Session::WindowId window, int index);

bool IsResting(const Picture &p); // not in the middle of a flip
bool IsFaceUpWithNumber(const Picture &p);
bool IsFaceDown(const Picture &p);

} // namespace ScreenBoard

// A player of the built program's board with a perfect memory of every picture seen, pressing
// with real pointer input in the middle of a tile, and waiting after each press until the
// screen shows the outcome. The face-up picture of a tile is the same for the two tiles of a
// number and differs between numbers.
class ScreenGame
{
public:
    enum class Turn { Match, Mismatch, Failed };

    ScreenGame(const X11Session &x, X11Session::WindowId window);

    // Waits until every tile shows face down; false with why otherwise.
    bool WaitForDeal(QString *why);

    // What a test does around each press, where given.
    struct Pace {
        std::function<void()> beforePress; // e.g. a player's pause
        std::function<void(int index)> afterPress; // once the press has reached the X server
    };

    // Plays one turn: first a tile whose partner it has seen, else one it has not seen yet;
    // then that partner, else another unseen tile. Returns once the turn has played out on
    // the screen: both tiles face up for a match, both face down again for a mismatch. Presses
    // go to the left, middle and right buttons in turn.
    Turn PlayTurn(const Pace &pace, QString *why);

    // Waits until the tile shows the state and has stayed the same picture for a while
    // (longer than a refresh); nothing in time.
    std::optional<ScreenBoard::Picture> WaitFor(int index, bool (*state)(const ScreenBoard::Picture &)) const;

    bool Won() const { return int(m_found.size()) == ScreenBoard::TileCount; }
    int Presses() const { return m_presses; }
    const std::map<int, ScreenBoard::Picture> &Seen() const { return m_seen; }

private:
    bool reveal(int index, const Pace &pace, QString *why);
    int knownPartner(int index) const;
    int unseen(int except) const;

    const X11Session &m_x;
    X11Session::WindowId m_window;
    std::map<int, ScreenBoard::Picture> m_seen;
    std::set<int> m_found;
    int m_presses = 0;
};
