// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

class QWindow;
struct xcb_connection_t;
struct xcb_special_event;

// The refreshes of an X screen, as the X server's Present extension reports them, on a
// connection of the program's own.
class X11Presentation
{
public:
    // Null when the display cannot be reached or has no Present extension.
    static std::unique_ptr<X11Presentation> Connect();
    ~X11Presentation();
    X11Presentation(const X11Presentation &) = delete;
    X11Presentation &operator=(const X11Presentation &) = delete;

    // Waits for the first refresh of the window's screen after the server has taken every
    // request that Qt has sent so far, the window's new picture among them. False when the
    // refresh did not come by the deadline, or the connection failed.
    bool WaitForRefresh(QWindow *window, std::chrono::steady_clock::time_point deadline);

private:
    explicit X11Presentation(xcb_connection_t *connection);
    bool Watch(std::uint32_t window);

    xcb_connection_t *m_connection;
    xcb_special_event *m_events = nullptr;
    std::uint32_t m_window = 0; // whose refreshes are asked for
    std::uint32_t m_serial = 0; // of the last request
};
