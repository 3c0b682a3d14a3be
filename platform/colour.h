// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QRgb>

#include <cstdint>

// Colours are kept as the program writes them: 0x00BBGGRR, blue in the high byte and red in
// the low byte. Qt wants 0xAARRGGBB, so every colour passes through ToRgb() on its way out.
using OleColor = std::uint32_t;

constexpr OleColor Black = 0x00000000;
constexpr OleColor Red = 0x000000FF;
constexpr OleColor Green = 0x0000FF00;
constexpr OleColor LightBlue = 0x00FFC0C0;
constexpr OleColor DarkGrey = 0x00404040;
constexpr OleColor White = 0x00FFFFFF;

constexpr QRgb ToRgb(OleColor c)
{
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

constexpr OleColor FromRgb(QRgb rgb)
{
    return OleColor(qRed(rgb)) | OleColor(qGreen(rgb)) << 8 | OleColor(qBlue(rgb)) << 16;
}

inline QColor ToQColor(OleColor c)
{
    return QColor::fromRgb(ToRgb(c));
}
