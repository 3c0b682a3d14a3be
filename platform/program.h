// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

// Runs fn when the program ends through EndProgram(), last registered first.
void AtProgramEnd(std::function<void()> fn);

// Ends the process at once with status 0: the functions given to AtProgramEnd() run, and
// then no event, destructor or frame of a running animation runs after this call.
[[noreturn]] void EndProgram();
