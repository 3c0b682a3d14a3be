// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/random.h"

#include <chrono>
#include <random>
#include <utility>

namespace
{
// Built at first use; until Randomize() reseeds it, it starts from the engine's default seed, the
// same in every run.
std::mt19937_64 &generator()
{
    static std::mt19937_64 engine;
    return engine;
}

SeedFunction &injectedSeed()
{
    static SeedFunction seed;
    return seed;
}
} // namespace

void Randomize()
{
    // A set seed function wins over the clock; an empty one tests false and falls through.
    if (const SeedFunction &seed = injectedSeed()) {
        generator().seed(seed());
        return;
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto nanoseconds = static_cast<std::uint64_t>(std::chrono::nanoseconds(now).count());
    std::random_device device;
    // Both 32-bit halves of the nanosecond count go in, so no clock bits are lost.
    std::seed_seq seq { std::uint32_t(nanoseconds), std::uint32_t(nanoseconds >> 32), device(), device() };
    generator().seed(seq);
}

double Rnd()
{
    // generate_canonical may round up to 1.0 with some generators; keep the interval open.
    double r;
    do
        r = std::generate_canonical<double, 64>(generator());
    while (r >= 1.0);
    return r;
}

SeedFunction SetSeedFunction(SeedFunction seed)
{
    // Returns the replaced function, so a test can restore it.
    return std::exchange(injectedSeed(), std::move(seed));
}
