// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/presentation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#if PARVEX_HAVE_X11_PRESENT
#include "platform/presentation_x11.h"
#endif
#if PARVEX_HAVE_WAYLAND
#include "platform/presentation_wayland.h"
#endif

#include <algorithm>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double AssumedRefreshHz = 60.0; // where the screen does not say

Clock::duration RefreshPeriod(const QWindow *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    double hz = screen ? screen->refreshRate() : 0.0;
    if (!(hz >= 1.0 && hz <= 1000.0))
        hz = AssumedRefreshHz;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

// The back end of the window system Qt runs on, where the program was built with it (the
// build says which it left out).
std::unique_ptr<PresentationBackend> ConnectBackend()
{
    [[maybe_unused]] const QString platform = QGuiApplication::platformName();
#if PARVEX_HAVE_X11_PRESENT
    if (platform == QLatin1String("xcb"))
        return PresentationX11::Connect();
#endif
#if PARVEX_HAVE_WAYLAND
    if (platform.startsWith(QLatin1String("wayland")))
        return PresentationWayland::Connect();
#endif
    return nullptr;
}
} // namespace

Presentation &Presentation::instance()
{
    static Presentation presentation;
    return presentation;
}

Presentation::Presentation()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    application->installEventFilter(this);
    // The window system's parts live on Qt's connection to it, which closes once the
    // application's own destructor has run: let them go before, and wait by the clock after.
    connect(application, &QObject::destroyed, this, [this] {
        m_backend.reset();
        m_connected = true;
    });
}

Presentation::~Presentation() = default;

void Presentation::ConnectWindowSystem()
{
    if (m_connected)
        return;
    m_connected = true;
    m_backend = ConnectBackend();
}

bool Presentation::eventFilter(QObject *watched, QEvent *event)
{
    // A window repaints what changed in it, and sends the new picture to the window system, in
    // answer to its update request.
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) {
        const QWidget *widget = static_cast<const QWidget *>(watched);
        if (widget->isWindow() && widget->windowHandle()) {
            // Only a pump waits: what the event loop sends between pumps the screen shows in
            // its own time.
            m_lastSent = widget->windowHandle();
            if (m_pumping > 0) {
                m_sent = m_lastSent;
                m_sentAt = Clock::now();
            }
            if (m_backend)
                m_backend->Sent(m_lastSent);
        }
    }
    return false;
}

void Presentation::BeforePump()
{
    ++m_pumping;
    // The window that last sent a picture is the one that will send the next; before any has,
    // the first on the screen.
    QWindow *window = m_lastSent.data();
    if (!window) {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        const auto shown
            = std::find_if(windows.begin(), windows.end(), [](QWindow *w) { return w->isExposed(); });
        window = shown != windows.end() ? *shown : nullptr;
    }
    if (window && window->isExposed()) {
        ConnectWindowSystem();
        if (m_backend)
            m_backend->Prepare(window);
    }
}

QWindow *Presentation::TakeSentWindow()
{
    --m_pumping;
    QWindow *window = m_sent.data();
    m_sent.clear();
    // A window that is hidden or minimised shows nothing, so there is nothing to wait for.
    return window && window->isExposed() ? window : nullptr;
}

std::optional<PresentationBackend::Refresh> Presentation::WaitUntilShown(QWindow *window)
{
    ConnectWindowSystem();
    const Clock::duration period = RefreshPeriod(window);
    const Clock::time_point deadline = Clock::now() + period + period / 2;
    if (m_backend) {
        if (const std::optional<PresentationBackend::Refresh> refresh
            = m_backend->WaitUntilShown(window, deadline))
            return refresh;
    }
    // Nobody said: one refresh period from the moment the picture left.
    std::this_thread::sleep_until(std::min(m_sentAt + period, deadline));
    return std::nullopt;
}
