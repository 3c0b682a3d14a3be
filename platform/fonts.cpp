#include "platform/fonts.h"

#include <QStringList>

#include <cmath>

QFont SansSerifFont(double points, bool bold)
{
    constexpr double PixelsPerPoint = 96.0 / 72.0;
    QFont font;
    font.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(std::lround(points * PixelsPerPoint)));
    font.setBold(bold);
    return font;
}
