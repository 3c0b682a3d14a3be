// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/colour.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

constexpr OleColor TileBlue = 0x00FF0000; // pure blue, as 0x00BBGGRR
constexpr OleColor TileDarkBlue = 0x00C00000; // blue at 192

constexpr int TileSize = 50; // pixels, square
constexpr int TileColumns = 6; // tiles in a row of the board: row = index div 6, column = index mod 6
constexpr int FlipFrames = 49; // frames of one flip
constexpr int FlipTurnFrame = 24; // the edge-on frame, where a flipping tile changes its look

// Where DrawNumber() puts the text box of a number whose digits measure size: centred on 40
// pixels across (the blank printed before the digits then shifts them right) and on 50 down.
// Each difference is rounded to the nearest whole pixel, halves to the even one, then halved
// with the division truncating toward zero; digits wider than 40 put the box left of the tile.
QPoint NumberPosition(QSizeF size);

// The two faces of a tile. Face down is a bright blue disk with a dark rim; face up is a dark
// disk with a bright rim and the number in the rim's colour.
enum class Look { FaceDown, FaceUp };

// One board position: a 50 x 50 drawing surface that keeps its picture in an image of its own
// and shows it on every repaint. It also carries the position's part of the game: its number
// (Tag), its face (ForeColor) and whether it takes presses (Enabled).
//
// Coordinates are in pixels of the window's layout. On a screen with more device pixels to
// the pixel the image has as many more, so disks and numbers are drawn sharply there.
// To assistive technology a tile is a button named by its position and, while its picture shows
// it, its number (and then unavailable), that can be pressed; it has the focus while the board's
// keyboard cursor is on it.
class Tile : public QWidget
{
    Q_OBJECT

public:
    explicit Tile(int index, QWidget *parent = nullptr);

    int Index() const { return m_index; }

    const QString &Tag() const { return m_tag; }
    void SetTag(const QString &tag) { m_tag = tag; }
    OleColor FillColor() const { return m_fillColor; }
    void SetFillColor(OleColor colour) { m_fillColor = colour; }
    OleColor ForeColor() const { return m_foreColor; }
    void SetForeColor(OleColor colour) { m_foreColor = colour; }
    void SetLook(Look look);
    // What assistive technology calls the tile: its position and the number its picture shows,
    // or "face down" while it shows none (turning up, the number not yet drawn, included).
    QString SpokenName() const;
    int ShownNumber() const; // the number drawn since the last Clear, or -1
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // Whether the board has the keyboard focus with its cursor on this tile. Gaining it is
    // announced to assistive technology, as is AnnounceFocus() while the tile has it.
    bool Focused() const { return m_focused; }
    void SetFocused(bool focused);
    void AnnounceFocus();

    // Drawing primitives. Everything lands in the retained image and shows at the next repaint.
    void Clear();
    void Ellipse(int left, int top, int right, int bottom);
    QSizeF MeasureText(const QString &text) const;
    void PrintNumber(int value);
    OleColor Point(int x, int y) const;
    const QImage &Image() const { return m_image; } // in device pixels; see devicePixelRatio()

    void DrawFullDisk();
    void DrawFlipFrame(int frame, int edgeLeft, int edgeRight);
    void DrawNumber(int value);
    bool HitTest(float x, float y) const;

Q_SIGNALS:
    void MouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers shift, float x, float y);
    void MouseMove(int index, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, float x, float y);
    // Assistive technology's press action, delivered after its caller has had the reply.
    void PressRequested(int index);
    // A number has been drawn (by DrawNumber()): the tile has turned face up.
    void Revealed(int index);
    // A flip to the face-down look has drawn its last frame: the tile rests face down again.
    void TurnedBack(int index);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // One drawing call since the last Clear, kept so that the picture can be drawn again at
    // another pixel density when the window moves to another screen.
    struct Stroke {
        enum class Kind { Ellipse, Number } kind;
        QRect box; // Ellipse: the box, in order, right and bottom outside it
        QPoint at; // Number: the text position
        int value; // Number
        OleColor fillColor;
        OleColor foreColor;
    };

    void Paint(const Stroke &stroke);
    void Redraw(qreal devicePixelRatio);
    void AnnounceFaceChange(); // a number drawn or wiped: the name and availability change

    const int m_index;
    QString m_tag;
    OleColor m_fillColor = TileBlue;
    OleColor m_foreColor = TileDarkBlue;
    QImage m_image;
    QFont m_font;
    QPoint m_textPosition;
    std::vector<Stroke> m_strokes;
    bool m_focused = false;
};
