#include "platform/label.h"

#include <QMouseEvent>
#include <QPalette>

Label::Label(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setAutoFillBackground(true);
    setMouseTracking(true);
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    applyColours();
}

void Label::SetForeColor(OleColor colour)
{
    if (colour == m_foreColor)
        return;
    m_foreColor = colour;
    applyColours();
}

void Label::SetBackColor(OleColor colour)
{
    if (colour == m_backColor)
        return;
    m_backColor = colour;
    applyColours();
}

void Label::applyColours()
{
    QPalette pal = palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        pal.setColor(group, QPalette::WindowText, ToQColor(m_foreColor));
        pal.setColor(group, QPalette::Window, ToQColor(m_backColor));
    }
    setPalette(pal);
}

void Label::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void Label::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    Q_EMIT MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}
