// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// What one tile costs to draw: a frame of the flip (clear and ellipse) and the revealed
// number (measure and print), each on one tile's retained image, as the game calls them.

#include "tiles/tile.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace
{

constexpr int EdgeLeft = 1; // pixels, the flip's edge bases
constexpr int EdgeRight = 49;

// Cycles through all 49 frames, so the figure is the mean over a whole flip: wide disks
// cost more than the narrow ones near the edge-on frame.
void DrawFlipFrame(benchmark::State &state)
{
    Tile tile(0);
    int frame = 0;
    for (auto _ : state) {
        frame = frame % FlipFrames + 1;
        tile.DrawFlipFrame(frame, EdgeLeft, EdgeRight);
        benchmark::DoNotOptimize(tile.Image().constBits());
    }
}
BENCHMARK(DrawFlipFrame);

// One frame alone, at the two ends of the range of cost.
void DrawFlipFrameAt(benchmark::State &state)
{
    Tile tile(0);
    const int frame = static_cast<int>(state.range(0));
    for (auto _ : state) {
        tile.DrawFlipFrame(frame, EdgeLeft, EdgeRight);
        benchmark::DoNotOptimize(tile.Image().constBits());
    }
}
BENCHMARK(DrawFlipFrameAt)->Arg(1)->Arg(24)->Arg(49);

// The number on a face-up disk: one digit and two. The disk is redrawn outside the timing so
// that every number lands on a fresh tile, as in the game.
void DrawNumber(benchmark::State &state)
{
    Tile tile(0);
    tile.SetLook(Look::FaceUp);
    const int value = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        tile.DrawFullDisk();
        state.ResumeTiming();
        tile.DrawNumber(value);
        benchmark::DoNotOptimize(tile.Image().constBits());
    }
}
BENCHMARK(DrawNumber)->Arg(7)->Arg(18);

} // namespace

int main(int argc, char **argv)
{
    // Tiles are widgets and need an application; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
