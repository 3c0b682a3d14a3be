// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>
#include <optional>

class Form1;

// A way out taken while a tile flips ends the program through EndProgram(), which no test lives
// through in its own process. The test runs its own executable again as a child instead: the
// child deals a fresh game on the offscreen platform, presses a tile, takes the way out during
// the flip, and reports on its standard output every pause of the flip and the program's end;
// the test reads the report.
namespace MidFlipChild
{

// The pause of the first flip during which the child takes the way out.
constexpr int WayOutAtPause = 10;

// What the child does with its fresh game: shows the window (false when it cannot), presses a
// tile, and, at pause WayOutAtPause, takes the way out the test names.
struct Script {
    std::function<bool(Form1 &)> show;
    std::function<void(Form1 &)> press;
    std::function<void(Form1 &, const QString &way)> wayOut;
};

// First thing in main(): when the executable runs as the child, plays script and gives the
// child's exit status (the program's own when it ends, 2 when the window does not show, 3 when
// the press returns); nothing otherwise.
std::optional<int> RunIfChild(int argc, char *argv[], const Script &script);

// In a test: runs the executable as the child with the way out named by way, and checks that
// the program ended at once: status 0, no pause after the way out, the sound stopped once.
void Check(const QString &way);

} // namespace MidFlipChild
