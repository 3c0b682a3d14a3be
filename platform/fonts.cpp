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
    // The program writes only digits and plain Latin letters, which the face has. Without
    // this, the first text drawn asks fontconfig to sort every installed font into a list of
    // fallbacks, a cost at start-up that grows with the number of fonts on the system.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}
