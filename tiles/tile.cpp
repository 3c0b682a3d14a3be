// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tiles/tile.h"

#include "platform/fonts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <cmath>
#include <utility>

namespace
{
// The press action, carried out once its caller has had the reply: a turn runs for a second
// or more, longer than a screen reader waits for an answer.
const QEvent::Type PressActionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// To assistive technology a tile is a button, named when asked: by its position and, while
// its picture shows it, by its number. Its press action is what Space does with the cursor on it.
class TileAccessible : public QAccessibleWidget
{
public:
    explicit TileAccessible(Tile *tile)
        : QAccessibleWidget(tile, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return tile()->SpokenName();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true; // through the board's cursor
        // Out of play while it shows its number; not for the moments of a turn in which every
        // tile is locked: the reader would hear of all 36 twice a turn, and ask after each
        // while the game answers only between the frames of a flip.
        state.disabled = tile()->ShownNumber() >= 0;
        state.focused = tile()->Focused();
        return state;
    }

    QStringList actionNames() const override { return { pressAction() }; }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            QCoreApplication::postEvent(widget(), new QEvent(PressActionEvent));
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return { QStringLiteral("Space") };
        return {};
    }

private:
    const Tile *tile() const { return static_cast<const Tile *>(widget()); }
};

QAccessibleInterface *MakeTileAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Tile") && qobject_cast<Tile *>(object))
        return new TileAccessible(static_cast<Tile *>(object));
    return nullptr;
}

// Nearest whole number, halves to the even one, whatever the floating-point rounding mode.
int RoundHalfEven(double value)
{
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<int>(whole);
}

// The retained image for a screen with dpr device pixels to the pixel, blank. Every tile starts
// from the same one: QImage shares pixels until one is drawn on, so a tile pays for pixels of
// its own only when it first draws.
QImage BlankImage(qreal dpr)
{
    static QImage blank;
    if (blank.isNull() || blank.devicePixelRatio() != dpr) {
        const int side = qCeil(TileSize * dpr);
        blank = QImage(side, side, QImage::Format_RGB32);
        blank.setDevicePixelRatio(dpr);
        blank.fill(ToRgb(Black));
    }
    return blank;
}
} // namespace

QPoint NumberPosition(QSizeF size)
{
    // C++ integer division truncates toward zero, as the rule asks.
    return { RoundHalfEven(40.0 - size.width()) / 2, RoundHalfEven(50.0 - size.height()) / 2 };
}

Tile::Tile(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_font(SansSerifFont(13.5, true))
{
    static const bool accessibleInstalled = (QAccessible::installFactory(MakeTileAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setFixedSize(TileSize, TileSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A disabled widget passes pointer moves on to its parent only while it tracks the mouse.
    setMouseTracking(true);
    m_image = BlankImage(devicePixelRatioF());
    m_strokes.reserve(2);
}

QString Tile::SpokenName() const
{
    // The picture is what is said: a screen reader hears the number only once the player can
    // see it, and no longer once a flip has wiped it.
    const QString position
        = QStringLiteral("Row %1, column %2").arg(m_index / TileColumns + 1).arg(m_index % TileColumns + 1);
    const int number = ShownNumber();
    return position + (number >= 0 ? QStringLiteral(", %1").arg(number) : QStringLiteral(", face down"));
}

int Tile::ShownNumber() const
{
    for (auto stroke = m_strokes.rbegin(); stroke != m_strokes.rend(); ++stroke) {
        if (stroke->kind == Stroke::Kind::Number)
            return stroke->value;
    }
    return -1;
}

void Tile::AnnounceFaceChange()
{
    // Every number drawn or wiped passes through here; without a screen reader listening there
    // is nothing to do.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent change(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&change);
    QAccessible::State state;
    state.disabled = true;
    QAccessibleStateChangeEvent availability(this, state);
    QAccessible::updateAccessibility(&availability);
}

void Tile::SetFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (focused)
        AnnounceFocus();
}

void Tile::AnnounceFocus()
{
    if (!m_focused || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void Tile::SetLook(Look look)
{
    const bool faceUp = look == Look::FaceUp;
    SetFillColor(faceUp ? TileDarkBlue : TileBlue);
    SetForeColor(faceUp ? TileBlue : TileDarkBlue);
}

void Tile::Clear()
{
    const bool numberShown = ShownNumber() >= 0;
    m_image.fill(ToRgb(Black));
    m_textPosition = QPoint(0, 0);
    m_strokes.clear();
    update();
    if (numberShown)
        AnnounceFaceChange();
}

void Tile::Ellipse(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // The ellipse fills the box without its right column and bottom row, so a box of zero
    // width or height draws nothing.
    if (right - left < 1 || bottom - top < 1)
        return;
    Stroke stroke { Stroke::Kind::Ellipse, QRect(left, top, right - left, bottom - top), {}, 0, m_fillColor,
        m_foreColor };
    m_strokes.push_back(stroke);
    Paint(stroke);
    update();
}

QSizeF Tile::MeasureText(const QString &text) const
{
    const QFontMetricsF metrics(m_font);
    return { metrics.horizontalAdvance(text), metrics.height() };
}

void Tile::PrintNumber(int value)
{
    Stroke stroke { Stroke::Kind::Number, {}, m_textPosition, value, m_fillColor, m_foreColor };
    m_strokes.push_back(stroke);
    Paint(stroke);
    const QFontMetricsF metrics(m_font);
    m_textPosition = QPoint(0, m_textPosition.y() + qRound(metrics.height()));
    update();
    // Heard first: a screen reader gets to the name after this, and the game may pause then.
    Q_EMIT Revealed(m_index);
    AnnounceFaceChange();
}

void Tile::Paint(const Stroke &stroke)
{
    QPainter painter(&m_image);
    if (stroke.kind == Stroke::Kind::Ellipse) {
        painter.setPen(QPen(ToQColor(stroke.foreColor), 1));
        painter.setBrush(ToQColor(stroke.fillColor));
        const QRect &box = stroke.box;
        // Both fill [left, right) x [top, bottom). At one device pixel to the pixel the aliased
        // 1-pixel outline of a w x h QRect covers w + 1 columns, hence the - 1; on a denser
        // screen the outline's path runs half a pen inside the box instead.
        if (m_image.devicePixelRatio() == 1.0)
            painter.drawEllipse(box.left(), box.top(), box.width() - 1, box.height() - 1);
        else
            painter.drawEllipse(QRectF(box.left() + 0.5, box.top() + 0.5, box.width() - 1, box.height() - 1));
        return;
    }
    // A number prints with a blank in the place of its sign, then its digits.
    const QString text = QLatin1Char(' ') + QString::number(stroke.value);
    painter.setFont(m_font);
    painter.setPen(ToQColor(stroke.foreColor));
    const QFontMetricsF metrics(m_font);
    painter.drawText(QPointF(stroke.at.x(), stroke.at.y() + metrics.ascent()), text);
}

void Tile::Redraw(qreal devicePixelRatio)
{
    m_image = BlankImage(devicePixelRatio);
    for (const Stroke &stroke : m_strokes)
        Paint(stroke);
}

OleColor Tile::Point(int x, int y) const
{
    if (x < 0 || y < 0 || x >= TileSize || y >= TileSize)
        return Black;
    // The device pixel under the centre of the pixel (x, y): the same one at one to one.
    const qreal dpr = m_image.devicePixelRatio();
    const int deviceX = qMin(static_cast<int>(std::floor((x + 0.5) * dpr)), m_image.width() - 1);
    const int deviceY = qMin(static_cast<int>(std::floor((y + 0.5) * dpr)), m_image.height() - 1);
    return FromRgb(m_image.pixel(deviceX, deviceY));
}

void Tile::DrawFullDisk()
{
    // A deal puts the same disk on all 36 tiles. The first tile draws it; the others share its
    // pixels until they next draw (QImage copies on write), which saves a third of a megabyte
    // and most of the deal's time.
    static QImage sharedDisk;
    static Stroke sharedStroke {};
    if (!sharedDisk.isNull() && sharedDisk.devicePixelRatio() == m_image.devicePixelRatio()
        && sharedStroke.fillColor == m_fillColor && sharedStroke.foreColor == m_foreColor) {
        const bool numberShown = ShownNumber() >= 0;
        m_image = sharedDisk;
        m_textPosition = QPoint(0, 0);
        m_strokes.assign(1, sharedStroke);
        update();
        if (numberShown)
            AnnounceFaceChange();
        return;
    }
    Clear();
    Ellipse(0, 1, TileSize, TileSize - 1);
    sharedDisk = m_image;
    sharedStroke = m_strokes.back();
}

void Tile::DrawFlipFrame(int frame, int edgeLeft, int edgeRight)
{
    Clear();
    // Past the edge-on frame left passes right; Ellipse() puts the box in order again, so
    // the disk widens with its new colours.
    Ellipse(edgeLeft + frame, 1, edgeRight - frame, TileSize - 1);
    if (frame == FlipFrames && m_foreColor == TileDarkBlue)
        Q_EMIT TurnedBack(m_index);
}

void Tile::DrawNumber(int value)
{
    m_textPosition = NumberPosition(MeasureText(QString::number(value)));
    PrintNumber(value);
}

bool Tile::HitTest(float x, float y) const
{
    return Point(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))) != Black;
}

bool Tile::event(QEvent *event)
{
    if (event->type() != PressActionEvent)
        return QWidget::event(event);
    Q_EMIT PressRequested(m_index);
    return true;
}

void Tile::changeEvent(QEvent *event)
{
    // The picture is the same whether the tile takes presses or not, so locking and unlocking
    // the board (every tile, twice a turn) repaints nothing; QWidget would repaint the tile.
    if (event->type() == QEvent::EnabledChange)
        return;
    QWidget::changeEvent(event);
}

void Tile::paintEvent(QPaintEvent *)
{
    // The window may have moved to a screen of another pixel density since the last drawing.
    if (devicePixelRatioF() != m_image.devicePixelRatio())
        Redraw(devicePixelRatioF());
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
