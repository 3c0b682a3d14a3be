// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>

// The program's pseudo-random numbers.

// Reseeds the generator from the clock, mixed with the system's random source, so that two
// reseeds in the same millisecond still start different sequences.
void Randomize();

// A uniform value in [0, 1).
double Rnd();

// Tests fix the seed that Randomize() takes; an empty function restores the clock.
using SeedFunction = std::function<std::uint64_t()>;
SeedFunction SetSeedFunction(SeedFunction seed);
