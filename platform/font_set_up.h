// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <thread>

// The first text the program draws would otherwise wait for the system's font configuration
// to be read and Qt's list of fonts to be made, the largest single cost of starting. FontSetUp
// does that on a thread of its own while the window is built and shown:
//
//     QApplication app(...);
//     FontSetUp fonts;    // the list of fonts belongs to the application's platform
//     ...build the window, show it...
//     fonts.Wait();       // before the first paint draws text
//
// Nothing else runs on that thread, and it has ended when Wait() returns.
class FontSetUp
{
public:
    FontSetUp();
    ~FontSetUp();
    FontSetUp(const FontSetUp &) = delete;
    FontSetUp &operator=(const FontSetUp &) = delete;

    void Wait();

private:
    std::thread m_thread;
};
