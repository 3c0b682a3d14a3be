#include "support/board.h"

#include "app/form1.h"
#include "tiles/tile.h"

#include <QTest>

namespace Board
{

void Press(Form1 &form, int index, Qt::MouseButton button, QPoint at)
{
    QTest::mousePress(form.Picture1(index), button, Qt::NoModifier, at);
    QTest::mouseRelease(form.Picture1(index), button, Qt::NoModifier, at);
}

void Click(QWidget *widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

void MoveOver(QWidget *widget, QPoint at)
{
    QTest::mouseMove(widget, at);
}

int PartnerOf(const Form1 &form, int index)
{
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        if (i != index && form.Picture1(i)->Tag() == form.Picture1(index)->Tag())
            return i;
    }
    return -1;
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

void PlayPerfectGame(Form1 &form)
{
    for (int i = 0; i <= form.Picture1UBound(); ++i) {
        if (FaceUp(form.Picture1(i)))
            continue;
        Press(form, i);
        Press(form, PartnerOf(form, i));
    }
}

} // namespace Board
