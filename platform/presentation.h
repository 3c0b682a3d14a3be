// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/presentation_backend.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QWindow;

// A screen shows a new picture only at its refresh, and a window system takes a picture from
// the program at once, whether the screen has shown the one before it or not. This is what
// lets PumpEvents() wait until the picture it sent is on the screen: it notes which window
// sent a new picture (every repaint of a window goes through the window's update request) and
// asks the window system when the screen shows it: on X11 through the Present extension, on
// Wayland through the surface's frame callback, elsewhere by counting one refresh period of
// the window's screen from the moment the picture left.
class Presentation : public QObject
{
public:
    static Presentation &instance(); // watches the application's events from its first use on

    // Around the handling of events in a pump: before (Wayland asks for its frame callback
    // ahead of the picture), and after, when it says which window sent a new picture during
    // the pump or a pump nested in it and not yet waited for, if that window is on the screen.
    void BeforePump();
    QWindow *TakeSentWindow();
    // Returns once the screen has shown the window's latest picture: at its next refresh, and
    // at most one and a half refresh periods later when the window system does not say by
    // then (a window on no screen, a display far away or held by another client), so that the
    // wait never holds the program up longer. What the window system said, or empty when the
    // clock decided.
    std::optional<PresentationBackend::Refresh> WaitUntilShown(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Presentation();
    ~Presentation() override;
    void ConnectWindowSystem();

    int m_pumping = 0; // pumps running, nested
    QPointer<QWindow> m_sent; // by a pump, since the last TakeSentWindow()
    QPointer<QWindow> m_lastSent; // ever
    std::chrono::steady_clock::time_point m_sentAt;
    bool m_connected = false;
    std::unique_ptr<PresentationBackend> m_backend; // of the window system Qt runs on, if it has one
};
