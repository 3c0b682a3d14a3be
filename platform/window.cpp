// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window.h"

#include "platform/window_frame_wayland.h"
#include "platform/window_x11.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <optional>

namespace
{
// How long after the window first shows a frame that the window manager tells only then may
// still move it to the centre: KWin takes some 20 ms. Later, the window may be in the
// player's hands, and a move the player's drag.
constexpr std::chrono::milliseconds FrameArrivalWait { 1000 };

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen the window opens on: the one under the pointer, else the primary one.
QScreen *targetScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// Where the client area of a window of clientSize goes so that its frame, of the given
// thickness, is centred in area.
QPoint centredClientOrigin(const QRect &area, const QSize &clientSize, const QMargins &frame)
{
    const QSize frameSize = clientSize.grownBy(frame);
    const QPoint frameOrigin(area.x() + (area.width() - frameSize.width()) / 2,
        area.y() + (area.height() - frameSize.height()) / 2);
    return frameOrigin + QPoint(frame.left(), frame.top());
}

// Centres the window with its frame once the frame is known, where the window manager would
// not tell it before mapping: at the first exposure or move that finds the window in a frame
// (before it is painted there). A frame that comes later than FrameArrivalWait after the
// window first showed finds the window in the player's hands: it stays where it is.
class CentreOnceFramed : public QObject
{
public:
    CentreOnceFramed(QWidget &window, QScreen *screen)
        : QObject(&window)
        , m_window(window)
        , m_screen(screen)
    {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Expose && event->type() != QEvent::Move)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (event->type() == QEvent::Expose && !m_shownAt)
            m_shownAt = now;
        const bool late = m_shownAt && now - *m_shownAt > FrameArrivalWait;
        QWindow &handle = *m_window.windowHandle();
        const std::optional<QPoint> origin = late
            ? std::nullopt
            : CentredInFrame(handle.frameMargins(), m_screen->availableGeometry(), m_window.size());
        if (!origin && !late)
            return false;
        handle.removeEventFilter(this);
        deleteLater();
        if (origin && *origin != handle.position())
            m_window.setGeometry(QRect(*origin, m_window.size()));
        return false;
    }

private:
    QWidget &m_window;
    QScreen *m_screen;
    std::optional<std::chrono::steady_clock::time_point> m_shownAt; // first exposed
};
} // namespace

std::optional<QPoint> CentredInFrame(const QMargins &margins, const QRect &area, const QSize &clientSize)
{
    // A frame holds the client: no side negative. None at all is no frame yet.
    const bool frame = !margins.isNull() && margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0
        && margins.bottom() >= 0;
    if (!frame)
        return std::nullopt;
    return centredClientOrigin(area, clientSize, margins);
}

void MakeFixedWindow(QWidget &window, const QSize &clientSize)
{
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(clientSize);
}

void ShowCentred(QWidget &window)
{
    // On Wayland the window shows in a frame of the program's own, and the compositor places
    // it: a client cannot.
    if (onWayland()) {
        (new WindowFrame(window))->show();
        return;
    }
    if (QScreen *screen = targetScreen()) {
        // The native window, before the frame's questions and the wait for the frame use it:
        // mapping it comes only with show().
        window.winId();
        const std::optional<QMargins> frame = FrameBeforeMapping(window);
        const QPoint origin
            = centredClientOrigin(screen->availableGeometry(), window.size(), frame.value_or(QMargins()));
        // The client area's position: the window manager puts the frame around it.
        window.setGeometry(QRect(origin, window.size()));
        if (!frame)
            new CentreOnceFramed(window, screen);
    }
    window.show();
}
