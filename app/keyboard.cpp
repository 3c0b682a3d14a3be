// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The keyboard's way into the window: a cursor over the board, the focus moved by Tab among
// the board, "New Game", "Exit" and the icon, and a mark around the focus for keyboard players.
// Every key leads to a handler that the mouse reaches too, and keys that arrive inside a
// flip's event pump are handled there, nested, as clicks are.

#include "app/form1.h"

#include "app/layout.h"
#include "platform/label.h"
#include "tiles/tile.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <array>

namespace
{
// Yellow, as 0x00BBGGRR: it reads on black and the game uses it nowhere else.
constexpr OleColor KeyboardMark = 0x0000FFFF;
// The mark is a frame in the gap around the focus, clear of it by one pixel: two pixels wide
// around a tile (half of the 6-pixel gap to the next), one around a label, whose gaps are 3.
constexpr int MarkClearance = 1; // pixels
constexpr int TileMarkWidth = 2; // pixels
constexpr int LabelMarkWidth = 1; // pixels

constexpr float DiskCentre = TileSize / 2.0f; // where a key presses a tile, in its pixels

// Posted when the board takes the focus: Qt announces the window as focused right after the
// focus handler, and the cursor's tile is announced again once it has.
const QEvent::Type AnnounceCursorEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QRegion Frame(const QRect &around, int width)
{
    const int clear = MarkClearance;
    const QRect inner = around.adjusted(-clear, -clear, clear, clear);
    return QRegion(inner.adjusted(-width, -width, width, width)).subtracted(QRegion(inner));
}

// A key that moves the focus or the cursor, or acts on the focus, as opposed to a command
// such as Ctrl+N.
bool MovesOrUsesFocus(const QKeyEvent &event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}
} // namespace

void Form1::keyPressEvent(QKeyEvent *event)
{
    // The menu's commands work wherever the focus is; a focused label passes them on.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_N) {
        lblNewGame_Click();
        return;
    }
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_Q) {
        Label1_Click();
        return;
    }
    if (!hasFocus() || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }

    // The cursor moves one position at a time and stops at the edges of the board.
    const int row = m_cursor / TileColumns;
    const int column = m_cursor % TileColumns;
    switch (event->key()) {
    case Qt::Key_Left:
        MoveCursor(column > 0 ? m_cursor - 1 : m_cursor);
        break;
    case Qt::Key_Right:
        MoveCursor(column < TileColumns - 1 ? m_cursor + 1 : m_cursor);
        break;
    case Qt::Key_Up:
        MoveCursor(row > 0 ? m_cursor - TileColumns : m_cursor);
        break;
    case Qt::Key_Down:
        MoveCursor(m_cursor + TileColumns <= Picture1UBound() ? m_cursor + TileColumns : m_cursor);
        break;
    case Qt::Key_Home:
        MoveCursor(row * TileColumns);
        break;
    case Qt::Key_End:
        MoveCursor(row * TileColumns + TileColumns - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PressCursorTile(event->modifiers());
        break;
    default:
        event->ignore();
        break;
    }
}

// A left press at the centre of the cursor's disk, as the mouse gives it. A tile that takes no
// presses raises none: the face-up ones, and all of them while a turn plays out.
void Form1::PressCursorTile(Qt::KeyboardModifiers Shift)
{
    if (Picture1(m_cursor)->Enabled())
        Picture1_MouseDown(m_cursor, Qt::LeftButton, Shift, DiskCentre, DiskCentre);
}

// A tile's press action for assistive technology: what Space does with the cursor on it.
void Form1::PressTile(int index)
{
    MoveCursor(index);
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    PressCursorTile(Qt::NoModifier);
}

// Focus stops for the keyboard, taken only by keys: the board (the window itself, with its
// cursor), then "New Game", "Exit" and the icon. A mouse press moves no focus. Set once the
// window has been shown: shown with them, the window took Qt 8 ms and 800 kB more to put on
// the screen, for stops that no key can reach before the event loop runs.
void Form1::SetUpFocusStops()
{
    setFocusPolicy(Qt::TabFocus);
    for (Label *label : { m_lblNewGame, m_label1, m_image1 })
        label->setFocusPolicy(Qt::TabFocus);
}

void Form1::MoveCursor(int index)
{
    if (index == m_cursor)
        return;
    const bool marked = m_markShown && focusWidget() == this;
    if (marked)
        update(MarkRegion(this));
    Picture1(m_cursor)->SetFocused(false);
    m_cursor = index;
    Picture1(m_cursor)->SetFocused(hasFocus());
    if (marked)
        update(MarkRegion(this));
}

bool Form1::focusNextPrevChild(bool next)
{
    const std::array<QWidget *, 4> stops { this, m_lblNewGame, m_label1, m_image1 };
    const auto at = std::find(stops.begin(), stops.end(), focusWidget());
    const std::size_t from = at == stops.end() ? 0 : std::size_t(at - stops.begin());
    const std::size_t to = (from + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The board has the focus: its cursor's tile is the focus for assistive technology. Nothing
// else changes on the screen unless the mark shows.
void Form1::focusInEvent(QFocusEvent *)
{
    Picture1(m_cursor)->SetFocused(true);
    if (m_markShown)
        update(MarkRegion(this));
    if (QAccessible::isActive())
        QCoreApplication::postEvent(this, new QEvent(AnnounceCursorEvent));
}

void Form1::focusOutEvent(QFocusEvent *)
{
    Picture1(m_cursor)->SetFocused(false);
    if (m_markShown)
        update(MarkRegion(this));
}

void Form1::customEvent(QEvent *event)
{
    if (event->type() == AnnounceCursorEvent && hasFocus())
        Picture1(m_cursor)->AnnounceFocus();
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        ShowMark(false);
        break;
    case QEvent::KeyPress:
        if (MovesOrUsesFocus(*static_cast<QKeyEvent *>(event)))
            ShowMark(true);
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The window's own focus changes go to its focus handlers.
        if (m_markShown && watched != this)
            update(MarkRegion(static_cast<QWidget *>(watched)));
        break;
    default:
        break;
    }
    return false;
}

void Form1::ShowMark(bool shown)
{
    if (shown == m_markShown)
        return;
    m_markShown = shown;
    update(MarkRegion(focusWidget()));
}

// Where the mark around a focus stop lies: always in the window's background, never on a tile
// or a label.
QRegion Form1::MarkRegion(const QWidget *focusStop) const
{
    if (focusStop == this)
        return Frame(Layout::Picture1(m_cursor), TileMarkWidth);
    if (focusStop == m_lblNewGame || focusStop == m_label1 || focusStop == m_image1)
        return Frame(focusStop->geometry(), LabelMarkWidth);
    return {};
}

void Form1::paintEvent(QPaintEvent *)
{
    if (!m_markShown)
        return;
    const QRegion mark = MarkRegion(focusWidget());
    if (mark.isEmpty())
        return;
    QPainter painter(this);
    for (const QRect &band : mark)
        painter.fillRect(band, ToQColor(KeyboardMark));
}
