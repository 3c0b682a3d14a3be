#include "tiles/tile.h"

#include "platform/fonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

Tile::Tile(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_image(TileSize, TileSize, QImage::Format_RGB32)
    , m_font(SansSerifFont(13.5, true))
{
    setFixedSize(TileSize, TileSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A disabled widget passes pointer moves on to its parent only while it tracks the mouse.
    setMouseTracking(true);
    m_image.fill(ToRgb(Black));
}

void Tile::SetLook(Look look)
{
    const bool faceUp = look == Look::FaceUp;
    SetFillColor(faceUp ? TileDarkBlue : TileBlue);
    SetForeColor(faceUp ? TileBlue : TileDarkBlue);
}

void Tile::Clear()
{
    m_image.fill(ToRgb(Black));
    m_textPosition = QPoint(0, 0);
    update();
}

void Tile::Ellipse(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // The ellipse fills the box without its right column and bottom row, so a box of zero
    // width or height draws nothing. An aliased 1-pixel outline of a w x h QRect covers
    // w + 1 columns, hence the - 1.
    if (right - left < 1 || bottom - top < 1)
        return;
    QPainter painter(&m_image);
    painter.setPen(QPen(ToQColor(m_foreColor), 1));
    painter.setBrush(ToQColor(m_fillColor));
    painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    update();
}

QSizeF Tile::MeasureText(const QString &text) const
{
    const QFontMetricsF metrics(m_font);
    return { metrics.horizontalAdvance(text), metrics.height() };
}

void Tile::PrintNumber(int value)
{
    // A number prints with a blank in the place of its sign, then its digits.
    const QString text = QLatin1Char(' ') + QString::number(value);
    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(ToQColor(m_foreColor));
    const QFontMetricsF metrics(m_font);
    painter.drawText(QPointF(m_textPosition.x(), m_textPosition.y() + metrics.ascent()), text);
    m_textPosition = QPoint(0, m_textPosition.y() + qRound(metrics.height()));
    update();
}

OleColor Tile::Point(int x, int y) const
{
    if (!m_image.valid(x, y))
        return Black;
    return FromRgb(m_image.pixel(x, y));
}

void Tile::DrawFullDisk()
{
    Clear();
    Ellipse(0, 1, TileSize, TileSize - 1);
}

void Tile::DrawFlipFrame(int frame, int edgeLeft, int edgeRight)
{
    Clear();
    // Past the edge-on frame left passes right; Ellipse() puts the box in order again, so
    // the disk widens with its new colours.
    Ellipse(edgeLeft + frame, 1, edgeRight - frame, TileSize - 1);
}

void Tile::DrawNumber(int value)
{
    const QSizeF size = MeasureText(QString::number(value));
    // Centred on 40 across (the printed blank shifts the digits right) and on 50 down;
    // rounding halves to even, then dividing toward zero.
    const int x = static_cast<int>(std::nearbyint(40.0 - size.width())) / 2;
    const int y = static_cast<int>(std::nearbyint(50.0 - size.height())) / 2;
    m_textPosition = QPoint(x, y);
    PrintNumber(value);
}

bool Tile::HitTest(float x, float y) const
{
    return Point(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))) != Black;
}

void Tile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void Tile::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF at = event->position();
    Q_EMIT MouseDown(m_index, event->button(), event->modifiers(), float(at.x()), float(at.y()));
}

void Tile::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF at = event->position();
    Q_EMIT MouseMove(m_index, event->buttons(), event->modifiers(), float(at.x()), float(at.y()));
}
