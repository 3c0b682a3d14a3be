// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <Qt>
#include <QImage>
#include <QPoint>
#include <QString>

class Form1;
class QWidget;
class Tile;

// Ways to play the real window from a test. Presses go through QTest, so a disabled tile
// ignores them as it would a real press.
namespace Board
{

constexpr QPoint Centre { 25, 25 }; // on the disk of every tile
constexpr QPoint Corner { 0, 0 }; // black, outside the disk

bool Show(Form1 &form); // shows the window; false when it is not exposed in time

void Press(Form1 &form, int index, Qt::MouseButton button = Qt::LeftButton, QPoint at = Centre);
void Click(QWidget *widget, QPoint at = QPoint(2, 2)); // left press and release
void MoveOver(QWidget *widget, QPoint at = QPoint(2, 2));

// Input that arrives while a handler runs: queued now, handled by the program's next event
// pump, nested inside whatever is running then.
void PostPress(QWidget *widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = Centre);
void PostClick(QWidget *widget, QPoint at = QPoint(2, 2)); // left press and release

int PartnerOf(const Form1 &form, int index); // the other tile with the same number
int OtherNumberThan(const Form1 &form, int index); // the first tile with another number, or -1
int EnabledTiles(const Form1 &form);
bool FaceUp(const Tile *tile);
bool FaceDown(const Tile *tile);
int CountFaceUp(const Form1 &form);

// What a resting tile must show, drawn on a tile of its own: the face-down disk, and the
// face-up disk with its number.
QImage FaceDownPicture();
QImage FaceUpPicture(int number);

// The title after a win of count presses.
QString CountTitle(int count);

// Reveals every pair in index order without a mismatch: 36 counted presses.
void PlayPerfectGame(Form1 &form);

} // namespace Board
