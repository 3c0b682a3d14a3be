// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

// A display across a network, made on one machine: a TCP proxy in front of an X server's TCP
// port that holds every byte for a while in each direction, as a slow network would. Clients
// reach it as the display DisplayName(). It can also hold everything the server sends until
// told to let it go, as a network that stalls would.
//
// The proxy runs on a thread of its own from Start() to its destruction.
class DelayProxy
{
public:
    DelayProxy(quint16 serverPort, std::chrono::milliseconds eachWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    // Listens on the loopback address, on the TCP port of the first free X display number from
    // FirstDisplay on. False when none is free or the thread cannot start.
    bool Start();
    QString DisplayName() const; // "127.0.0.1:N"

    // While held, what the server sends stays in the proxy; let go, it flows again, each byte
    // no sooner than its delay after it came.
    void HoldServerBytes(bool hold);

    static constexpr int FirstDisplay = 500; // far above the numbers X servers pick for themselves

private:
    void Run();
    void Wake() const;

    quint16 m_serverPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_wake[2] = { -1, -1 }; // a pipe that interrupts the thread's poll()
    int m_display = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_hold { false };
    std::thread m_thread;
};
