// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <compare>
#include <optional>
#include <vector>

// One tile of the built program's window as the screen shows it, and the states that the
// real-window tests wait for. Colours are 0xRRGGBB, as Xvfb's visual holds them.
struct ScreenTile {
    static constexpr int Count = 36;
    static constexpr int Side = 50; // pixels
    static constexpr quint32 Black = 0x000000;
    static constexpr quint32 Blue = 0x0000FF;
    static constexpr quint32 DarkBlue = 0x0000C0;

    std::vector<quint32> pixels; // row by row

    // In the window's client area.
    static QPoint Origin(int index) { return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) }; }
    static QRect Area(int index) { return { Origin(index), QSize(Side, Side) }; }
    static QPoint Middle(int index) { return Origin(index) + QPoint(Side / 2, Side / 2); }

    // The picture in an image of the tile's area; nothing from a null image (a window that could
    // not be read).
    static std::optional<ScreenTile> FromImage(const QImage &image);
    // What the screen shows of the tile: on an X11Session or a Desktop.
    template <typename Screen>
    static std::optional<ScreenTile> Grab(const Screen &screen, typename Screen::WindowId window, int index)
    {
        return FromImage(screen.Grab(window, Area(index)));
    }

    quint32 at(int x, int y) const { return pixels[std::size_t(y * Side + x)]; }
    bool operator==(const ScreenTile &) const = default;
    auto operator<=>(const ScreenTile &) const = default;

    // A resting disk fills the tile's width at its middle row; every flip frame but the last is
    // narrower. The digits stand inside the disk, clear of the fill sampled at x = 8.
    bool IsResting() const { return at(1, 25) != Black && at(48, 25) != Black; }
    bool IsFaceUpWithNumber() const { return IsResting() && at(8, 25) == DarkBlue && HasInkInside(DarkBlue); }
    bool IsFaceDown() const { return IsResting() && at(8, 25) == Blue && !HasInkInside(Blue); }

private:
    bool HasInkInside(quint32 fill) const;
};
