// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window_frame_wayland.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace
{
// The bar's buttons: squares at the right end of the bar, centred in its height.
constexpr int ButtonSize = 18; // pixels
constexpr int ButtonsRightMargin = 8; // pixels
constexpr int ButtonSpacing = 5; // pixels
constexpr int IconSize = 22; // pixels
constexpr int TitlePixelSize = 14;
constexpr int GlyphInset = 5; // pixels from a button's edge to its glyph

// The window for assistive technology; QAccessibleWidget names a window by its title.
class WindowFrameAccessible : public QAccessibleWidget
{
public:
    explicit WindowFrameAccessible(WindowFrame *frame)
        : QAccessibleWidget(frame, QAccessible::Window)
    {
    }

    // The widget with the keyboard inside the frame; where it keeps a focus of its own inside
    // itself (the client's cursor), that one.
    QAccessibleInterface *focusChild() const override
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !widget()->isAncestorOf(focus))
            return nullptr;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focus);
        QAccessibleInterface *inner = iface ? iface->focusChild() : nullptr;
        return inner ? inner : iface;
    }
};

QAccessibleInterface *MakeWindowFrameAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("WindowFrame") && qobject_cast<WindowFrame *>(object))
        return new WindowFrameAccessible(static_cast<WindowFrame *>(object));
    return nullptr;
}
} // namespace

WindowFrame::WindowFrame(QWidget &client)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_client(&client)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(MakeWindowFrameAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setWindowTitle(client.windowTitle());
    setWindowIcon(client.windowIcon());
    setFixedSize(client.size().grownBy(QMargins(Border, TitleBarHeight, Border, Border)));
    client.setParent(this);
    client.move(Border, TitleBarHeight);
    client.show();
    client.installEventFilter(this);
    setFocusProxy(&client);
    connect(&client, &QObject::destroyed, this, &QObject::deleteLater);
}

WindowFrame::~WindowFrame()
{
    if (m_client)
        m_client->setParent(nullptr);
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (m_client && watched == m_client) {
        if (event->type() == QEvent::WindowTitleChange) {
            setWindowTitle(m_client->windowTitle());
            update(titleBarRect());
        } else if (event->type() == QEvent::WindowIconChange) {
            setWindowIcon(m_client->windowIcon());
            update(titleBarRect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRect WindowFrame::titleBarRect() const
{
    return QRect(0, 0, width(), TitleBarHeight);
}

QRect WindowFrame::buttonRect(Button button) const
{
    const int top = (TitleBarHeight - ButtonSize) / 2;
    const int closeLeft = width() - ButtonsRightMargin - ButtonSize;
    switch (button) {
    case Button::Close:
        return QRect(closeLeft, top, ButtonSize, ButtonSize);
    case Button::Minimise:
        return QRect(closeLeft - ButtonSpacing - ButtonSize, top, ButtonSize, ButtonSize);
    case Button::None:
        break;
    }
    return QRect();
}

WindowFrame::Button WindowFrame::buttonAt(QPoint at) const
{
    for (const Button button : { Button::Close, Button::Minimise }) {
        if (buttonRect(button).contains(at))
            return button;
    }
    return Button::None;
}

void WindowFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QColor ink
        = palette().color(isActiveWindow() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);

    const QRect icon(Border + ButtonSpacing, (TitleBarHeight - IconSize) / 2, IconSize, IconSize);
    windowIcon().paint(&painter, icon);

    // The title is centred on the bar, and cut short where it would reach the icon or buttons.
    QFont font = painter.font();
    font.setPixelSize(TitlePixelSize);
    painter.setFont(font);
    const int room
        = 2 * std::min(width() / 2 - icon.right(), buttonRect(Button::Minimise).left() - width() / 2)
        - 2 * ButtonSpacing;
    const QString title = QFontMetrics(font).elidedText(windowTitle(), Qt::ElideRight, std::max(room, 0));
    painter.setPen(ink);
    painter.drawText(titleBarRect(), Qt::AlignCenter, title);

    QPen pen(ink);
    pen.setWidth(2);
    painter.setPen(pen);
    const QRect minimise
        = buttonRect(Button::Minimise).adjusted(GlyphInset, GlyphInset, -GlyphInset, -GlyphInset);
    painter.drawLine(minimise.bottomLeft(), minimise.bottomRight());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect close = buttonRect(Button::Close).adjusted(GlyphInset, GlyphInset, -GlyphInset, -GlyphInset);
    painter.drawLine(close.topLeft(), close.bottomRight());
    painter.drawLine(close.bottomLeft(), close.topRight());
}

void WindowFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    m_pressed = buttonAt(at);
    // The title bar moves the window once the pointer is dragged on it: a click alone moves
    // nothing, also where the compositor hears of the move only after the button is up (sway
    // then moves the window with the pointer until the next click). A press on the game that
    // nothing in it took (its black background, a tile that takes no input) comes here too, and
    // moves nothing.
    if (m_pressed == Button::None && titleBarRect().contains(at))
        m_dragFrom = at;
}

void WindowFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *m_dragFrom).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragFrom.reset();
    if (windowHandle())
        windowHandle()->startSystemMove();
}

// A button acts when the press and the release both fall on it.
void WindowFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragFrom.reset();
    const Button pressed = m_pressed;
    m_pressed = Button::None;
    if (pressed == Button::None || buttonAt(event->position().toPoint()) != pressed)
        return;
    if (pressed == Button::Minimise)
        showMinimized();
    else if (m_client)
        m_client->close();
}

void WindowFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        update(titleBarRect());
    if (event->type() == QEvent::WindowTitleChange && QAccessible::isActive()) {
        QAccessibleEvent change(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&change);
    }
    QWidget::changeEvent(event);
}

// The compositor asks the window to close: the client decides.
void WindowFrame::closeEvent(QCloseEvent *event)
{
    event->setAccepted(!m_client || m_client->close());
}
