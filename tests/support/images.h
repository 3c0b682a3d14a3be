// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSet>

class QWidget;
enum class Look;

// Ways to read pictures in a test, and the pictures a tile must show, each drawn on a tile of
// its own.
namespace Images
{

QImage Grab(QWidget *widget); // what the widget shows, as RGB32

// The smallest rectangle holding every pixel of image that differs from the same pixel of
// base (or from black when base is null); empty when none does.
QRect InkBox(const QImage &image, const QImage &base = QImage());
QSet<QRgb> ColoursOf(const QImage &image);

QImage RestingDisk(Look look); // the full disk, without a number
QImage FlipFrame(int frame, Look look); // one frame of a flip of 1 to 49

} // namespace Images
