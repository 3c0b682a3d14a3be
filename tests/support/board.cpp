// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/board.h"

#include "app/form1.h"
#include "support/images.h"
#include "tiles/tile.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

namespace Board
{

bool Show(Form1 &form)
{
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

void Press(Form1 &form, int index, Qt::MouseButton button, QPoint at)
{
    Tile *tile = form.Picture1(index);
    if (at.isNull()) {
        // QTest moves a press at (0, 0) to the widget's centre; the top left corner is sent as is.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(tile->mapToGlobal(at)), button,
            button, Qt::NoModifier);
        // The release reports no buttons held, as after a real one; both events carry the
        // tile-local point and its global position.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(tile->mapToGlobal(at)), button,
            Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers each event at once, so the tile has handled both before Press
        // returns.
        QCoreApplication::sendEvent(tile, &press);
        QCoreApplication::sendEvent(tile, &release);
        return;
    }
    QTest::mousePress(tile, button, Qt::NoModifier, at);
    QTest::mouseRelease(tile, button, Qt::NoModifier, at);
}

void Click(QWidget *widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void MoveOver(QWidget *widget, QPoint at)
{
    QTest::mouseMove(widget, at);
}

namespace
{
void postMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    // Only the press reports its button as held; the queued release reports none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    // Qt's event queue takes ownership of the heap event and deletes it after delivery; nothing is
    // handled until the event loop next runs.
    QCoreApplication::postEvent(widget,
        new QMouseEvent(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier));
}
} // namespace

void PostPress(QWidget *widget, Qt::MouseButton button, QPoint at)
{
    postMouse(widget, QEvent::MouseButtonPress, button, at);
    postMouse(widget, QEvent::MouseButtonRelease, button, at);
}

void PostClick(QWidget *widget, QPoint at)
{
    PostPress(widget, Qt::LeftButton, at);
}

int PartnerOf(const Form1 &form, int index)
{
    // Scans indices 0 through Picture1UBound inclusive and returns the lowest other index with an
    // equal Tag: with tags 4, 7, 4 at indices 0 to 2, PartnerOf(form, 0) is 2.
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        if (i != index && form.Picture1(i)->Tag() == form.Picture1(index)->Tag())
            return i;
    }
    return -1;
}

int OtherNumberThan(const Form1 &form, int index)
{
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        // The lowest index whose Tag differs from index's, which may lie before index; -1 only
        // when every tile shares that Tag.
        if (form.Picture1(i)->Tag() != form.Picture1(index)->Tag())
            return i;
    }
    return -1;
}

int EnabledTiles(const Form1 &form)
{
    int enabled = 0;
    for (int i = 0; i <= form.Picture1UBound(); ++i)
        enabled += form.Picture1(i)->Enabled() ? 1 : 0;
    return enabled;
}

bool FaceUp(const Tile *tile)
{
    return tile->ForeColor() == TileBlue;
}

bool FaceDown(const Tile *tile)
{
    return tile->ForeColor() == TileDarkBlue;
}

int CountFaceUp(const Form1 &form)
{
    int count = 0;
    for (int i = 0; i <= form.Picture1UBound(); ++i)
        count += FaceUp(form.Picture1(i)) ? 1 : 0;
    return count;
}

QImage FaceDownPicture()
{
    return Images::RestingDisk(Look::FaceDown);
}

QImage FaceUpPicture(int number)
{
    // Draws on a throwaway tile with the window's own drawing calls: look first, then the disk,
    // then the number over it.
    Tile tile(0);
    tile.SetLook(Look::FaceUp);
    tile.DrawFullDisk();
    tile.DrawNumber(number);
    return tile.Image();
}

QString CountTitle(int count)
{
    return QStringLiteral("You clicked %1 times").arg(count);
}

void PlayPerfectGame(Form1 &form)
{
    // A tile already face up is skipped, so a partner revealed at a lower index is not pressed
    // again: with tags 1, 2, 1, 2 the presses go 0, 2, 1, 3.
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        if (FaceUp(form.Picture1(i)))
            continue;
        Press(form, i);
        Press(form, PartnerOf(form, i));
    }
}

} // namespace Board
