// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/screen_game.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <utility>

namespace
{
// For one flip, or a mismatch's pause and flip back: a flip's 49 frames may each wait for the
// display's refresh, and the machine may be busy.
constexpr int SettleTimeoutMs = 30000;
constexpr int PollMs = 2;
// A picture that has not changed for this long is final: the last frame of a flip stays on the
// screen for a refresh before the program goes on and unlocks the board, so a press at the
// first sight of it could find the tiles still locked.
constexpr int SteadyMs = 100;
constexpr int Columns = 6;
} // namespace

ScreenGame::ScreenGame(const Desktop &desktop, Desktop::WindowId window)
    : ScreenGame(desktop, window, [screen = &desktop, window](int index, int number, QString *why) {
        const auto button = unsigned(1 + number % 3);
        if (screen->Click(window, ScreenTile::Middle(index), button))
            return true;
        *why = QStringLiteral("the press on tile %1 did not reach the window system").arg(index);
        return false;
    })
{
}

ScreenGame::ScreenGame(const Desktop &desktop, Desktop::WindowId window, Press press)
    : m_desktop(desktop)
    , m_window(window)
    , m_press(std::move(press))
{
}

bool ScreenGame::WaitForDeal(QString *why)
{
    for (int i = 0; i < ScreenTile::Count; ++i) {
        if (!waitFor(i, &ScreenTile::IsFaceDown)) {
            *why = QStringLiteral("tile %1 not face down at start").arg(i);
            return false;
        }
    }
    return true;
}

std::optional<ScreenTile> ScreenGame::waitFor(int index, bool (ScreenTile::*state)() const) const
{
    const QDeadlineTimer deadline(SettleTimeoutMs);
    std::optional<ScreenTile> last;
    QElapsedTimer steady;
    while (!deadline.hasExpired()) {
        const std::optional<ScreenTile> now = ScreenTile::Grab(m_desktop, m_window, index);
        if (now && ((*now).*state)()) {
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

// A press on the tile, then its face-up picture.
bool ScreenGame::reveal(int index, const Pace &pace, QString *why)
{
    if (pace.beforePress)
        pace.beforePress();
    if (!m_press(index, m_presses, why))
        return false;
    ++m_presses;
    m_last = index;
    if (pace.afterPress)
        pace.afterPress(index);
    const std::optional<ScreenTile> picture = waitFor(index, &ScreenTile::IsFaceUpWithNumber);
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

// Fewest steps across the grid from the tile pressed last; the lowest index among equals.
int ScreenGame::nearestUnseen(int except) const
{
    const auto steps = [this](int index) {
        return std::abs(index / Columns - m_last / Columns) + std::abs(index % Columns - m_last % Columns);
    };
    int nearest = -1;
    for (int i = 0; i < ScreenTile::Count; ++i) {
        if (i != except && !m_seen.count(i) && (nearest < 0 || steps(i) < steps(nearest)))
            nearest = i;
    }
    return nearest;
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
        first = nearestUnseen(-1);
    if (first < 0) {
        *why = QStringLiteral("no tile left to try");
        return Turn::Failed;
    }
    if (!reveal(first, pace, why))
        return Turn::Failed;

    int second = knownPartner(first);
    if (second < 0)
        second = nearestUnseen(first);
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
        if (!waitFor(index, &ScreenTile::IsFaceDown)) {
            *why = QStringLiteral("tile %1 stayed up").arg(index);
            return Turn::Failed;
        }
    }
    return Turn::Mismatch;
}

bool ScreenGame::BoardShowsEveryPair(QString *why) const
{
    std::map<ScreenTile, int> numbers;
    for (int i = 0; i < ScreenTile::Count; ++i) {
        const auto seen = m_seen.find(i);
        if (seen == m_seen.end()) {
            *why = QStringLiteral("tile %1 never seen").arg(i);
            return false;
        }
        ++numbers[seen->second];
        if (ScreenTile::Grab(m_desktop, m_window, i) != seen->second) {
            *why = QStringLiteral("tile %1 changed").arg(i);
            return false;
        }
    }
    if (int(numbers.size()) != ScreenTile::Count / 2) {
        *why = QStringLiteral("%1 numbers on the board").arg(numbers.size());
        return false;
    }
    for (const auto &[picture, tiles] : numbers) {
        if (tiles != 2) {
            *why = QStringLiteral("a number on %1 tiles").arg(tiles);
            return false;
        }
    }
    return true;
}
