#include "support/game.h"

#include "tiles/tile.h"

int Game::number(int index) const
{
    return form.Picture1(index)->Tag().toInt();
}
