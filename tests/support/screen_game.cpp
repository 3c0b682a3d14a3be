// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/screen_game.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QThread>

namespace
{
constexpr int SettleTimeoutMs = 10000; // for one flip, or a mismatch's pause and flip back
constexpr int PollMs = 2;
// A picture that has not changed for this long is final: the last frame of a flip stays on the
// screen for a refresh before the program goes on and unlocks the board, so a press at the
// first sight of it could find the tiles still locked.
constexpr int SteadyMs = 100;

constexpr quint32 Black = 0x000000; // as the screen shows it, 0xRRGGBB
constexpr quint32 Blue = 0x0000FF;
constexpr quint32 DarkBlue = 0x0000C0;

bool hasInkInside(const ScreenBoard::Picture &p, quint32 fill)
{
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 40; ++x) {
            if (p.at(x, y) != fill)
                return true;
        }
    }
    return false;
}
} // namespace

namespace ScreenBoard
{

QPoint TileOrigin(int index)
{
    return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) };
}

std::optional<Picture> GrabTile(const X11Session &x, X11Session::WindowId window, int index)
{
    const QImage image = x.Grab(window, QRect(TileOrigin(index), QSize(TileSize, TileSize)));
    if (image.isNull())
        return std::nullopt;
    Picture picture;
    picture.pixels.reserve(TileSize * TileSize);
    for (int y = 0; y < TileSize; ++y) {
        for (int x = 0; x < TileSize; ++x)
            picture.pixels.push_back(quint32(image.pixel(x, y) & 0xFFFFFF));
    }
    return picture;
}

// A resting disk fills the tile's width at its middle row; every flip frame but the last is
// narrower. The digits stand inside the disk, clear of the sampled fill at x = 8.
bool IsResting(const Picture &p)
{
    return p.at(1, 25) != Black && p.at(48, 25) != Black;
}

bool IsFaceUpWithNumber(const Picture &p)
{
    return IsResting(p) && p.at(8, 25) == DarkBlue && hasInkInside(p, DarkBlue);
}

bool IsFaceDown(const Picture &p)
{
    return IsResting(p) && p.at(8, 25) == Blue && !hasInkInside(p, Blue);
}

} // namespace ScreenBoard

using namespace ScreenBoard;

ScreenGame::ScreenGame(const X11Session &x, X11Session::WindowId window)
    : m_x(x)
    , m_window(window)
{
}

bool ScreenGame::WaitForDeal(QString *why)
{
    for (int i = 0; i < TileCount; ++i) {
        if (!WaitFor(i, IsFaceDown)) {
            *why = QStringLiteral("tile %1 not face down at start").arg(i);
            return false;
        }
    }
    return true;
}

std::optional<Picture> ScreenGame::WaitFor(int index, bool (*state)(const Picture &)) const
{
    const QDeadlineTimer deadline(SettleTimeoutMs);
    std::optional<Picture> last;
    QElapsedTimer steady;
    while (!deadline.hasExpired()) {
        const std::optional<Picture> now = GrabTile(m_x, m_window, index);
        if (now && state(*now)) {
            if (!last || *last != *now) {
                last = now;
                steady.start();
            } else if (steady.elapsed() >= SteadyMs) {
                return now;
            }
        } else {
            last.reset();
        }
        QThread::msleep(PollMs);
    }
    return std::nullopt;
}

// A real button press and release in the middle of the tile, then its face-up picture.
bool ScreenGame::reveal(int index, const Pace &pace, QString *why)
{
    if (pace.beforePress)
        pace.beforePress();
    const auto button = unsigned(1 + m_presses % 3);
    if (!m_x.Click(m_window, TileOrigin(index) + QPoint(TileSize / 2, TileSize / 2), button)) {
        *why = QStringLiteral("the press on tile %1 did not reach the X server").arg(index);
        return false;
    }
    ++m_presses;
    if (pace.afterPress)
        pace.afterPress(index);
    const std::optional<Picture> picture = WaitFor(index, IsFaceUpWithNumber);
    if (!picture) {
        *why = QStringLiteral("tile %1 did not turn up").arg(index);
        return false;
    }
    m_seen[index] = *picture;
    return true;
}

int ScreenGame::knownPartner(int index) const
{
    for (const auto &[other, picture] : m_seen) {
        if (other != index && !m_found.count(other) && picture == m_seen.at(index))
            return other;
    }
    return -1;
}

int ScreenGame::unseen(int except) const
{
    for (int i = 0; i < TileCount; ++i) {
        if (i != except && !m_seen.count(i))
            return i;
    }
    return -1;
}

ScreenGame::Turn ScreenGame::PlayTurn(const Pace &pace, QString *why)
{
    // A pair already seen on both tiles is taken at once.
    int first = -1;
    for (const auto &[index, picture] : m_seen) {
        if (!m_found.count(index) && knownPartner(index) >= 0) {
            first = index;
            break;
        }
    }
    if (first < 0)
        first = unseen(-1);
    if (first < 0) {
        *why = QStringLiteral("no tile left to try");
        return Turn::Failed;
    }
    if (!reveal(first, pace, why))
        return Turn::Failed;

    int second = knownPartner(first);
    if (second < 0)
        second = unseen(first);
    if (second < 0) {
        *why = QStringLiteral("no partner left to try");
        return Turn::Failed;
    }
    if (!reveal(second, pace, why))
        return Turn::Failed;

    if (m_seen[second] == m_seen[first]) {
        m_found.insert({ first, second });
        return Turn::Match;
    }
    // Both were shown face up above, and both turn back.
    for (int index : { first, second }) {
        if (!WaitFor(index, IsFaceDown)) {
            *why = QStringLiteral("tile %1 stayed up").arg(index);
            return Turn::Failed;
        }
    }
    return Turn::Mismatch;
}
