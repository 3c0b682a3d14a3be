// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/program.h"

#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
std::vector<std::function<void()>> &endFunctions()
{
    static std::vector<std::function<void()>> functions;
    return functions;
}
} // namespace

void AtProgramEnd(std::function<void()> fn)
{
    endFunctions().push_back(std::move(fn));
}

void EndProgram()
{
    auto &functions = endFunctions();
    while (!functions.empty()) {
        auto fn = std::move(functions.back());
        functions.pop_back();
        fn();
    }
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // _exit() skips the exit-time leak check; run it here so sanitizer builds still get one.
    __lsan_do_leak_check();
#endif
    _exit(0);
}
