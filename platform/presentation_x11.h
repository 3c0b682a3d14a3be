// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/presentation_backend.h"

#include <cstdint>
#include <memory>
#include <optional>

struct xcb_connection_t;
struct xcb_special_event;

// The refreshes of an X screen, as the X server's Present extension reports them. The request
// goes behind the picture on Qt's connection; the answer comes on a connection of the program's
// own, where the wait can be bounded.
class PresentationX11 : public PresentationBackend
{
public:
    // Null when Qt is not on X11, or the display cannot be reached or has no Present extension.
    static std::unique_ptr<PresentationX11> Connect();
    ~PresentationX11() override;
    PresentationX11(const PresentationX11 &) = delete;
    PresentationX11 &operator=(const PresentationX11 &) = delete;

    // Waits for the first refresh of the window's screen after the server has taken every
    // request that Qt has sent so far, the window's new picture among them. Empty when the
    // refresh did not come by the deadline, or a connection failed.
    std::optional<Refresh> WaitUntilShown(QWindow *window, Clock::time_point deadline) override;

private:
    PresentationX11(xcb_connection_t *qt, xcb_connection_t *own);
    void Watch(std::uint32_t window);
    bool Watching(Clock::time_point deadline);
    bool WaitForInput(Clock::time_point deadline) const;

    xcb_connection_t *m_qt; // Qt's, which a thread of Qt's reads
    xcb_connection_t *m_connection; // the program's own, for the answers
    xcb_special_event *m_events = nullptr;
    std::uint32_t m_window = 0; // whose refreshes are asked for
    std::optional<unsigned int> m_watchReply; // of the request after the watch, until it comes
    std::uint32_t m_serial = 0; // of the last request
};
