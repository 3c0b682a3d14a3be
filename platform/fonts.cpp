// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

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
    // NoFontMerging, the first text drawn asks fontconfig to sort every installed font into a
    // list of fallbacks, a cost at start-up that grows with the number of fonts on the system.
    // Such text needs no shaping either: glyphs and advances come straight from the face, and
    // the shaping engine is never started (a millisecond and 0.7 MB at start-up). All it would
    // add is kerning, which in these texts moves only the second digit of 11, by a pixel;
    // MS Sans Serif, a bitmap face, has none.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferNoShaping));
    return font;
}
