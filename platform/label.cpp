// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPalette>

namespace
{
// Assistive technology's press action, carried out once its caller has had the reply: the
// click may run a long turn, or end the program.
const QEvent::Type PressActionEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A label that answers clicks is a button, any other one plain text; decided when asked, since
// the interface may be made before anything listens. Named by its text unless it has a name
// of its own.
class LabelAccessible : public QAccessibleWidget
{
public:
    explicit LabelAccessible(Label *label)
        : QAccessibleWidget(label)
    {
    }

    QAccessible::Role role() const override
    {
        return label()->AnswersClicks() ? QAccessible::Button : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            return label()->text();
        return text;
    }

    // A label that answers clicks can be pressed, as with Space when it has the focus.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (label()->AnswersClicks())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (label()->AnswersClicks() && widget()->isEnabled())
            QCoreApplication::postEvent(widget(), new QEvent(PressActionEvent));
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction() && label()->AnswersClicks())
            return { QStringLiteral("Space") };
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    const Label *label() const { return static_cast<const Label *>(widget()); }
};

QAccessibleInterface *MakeLabelAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Label") && qobject_cast<Label *>(object))
        return new LabelAccessible(static_cast<Label *>(object));
    return nullptr;
}
} // namespace

Label::Label(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(MakeLabelAccessible), true);
    Q_UNUSED(accessibleInstalled);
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

bool Label::AnswersClicks() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&Label::Click));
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

bool Label::event(QEvent *event)
{
    if (event->type() != PressActionEvent)
        return QLabel::event(event);
    // What Space does on the label: it has the focus, and it is clicked.
    if (focusPolicy() & Qt::TabFocus)
        setFocus(Qt::OtherFocusReason);
    Q_EMIT Click();
    return true;
}

void Label::keyPressEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int key = event->key();
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && AnswersClicks()) {
        event->accept();
        Q_EMIT Click();
        return;
    }
    // Anything else goes on to the window.
    event->ignore();
}

// QLabel would set up a text editor's machinery on its first focus and draw its text through
// that from then on; the label's pixels stay as they are, focused or not. The window marks
// the focus around it.
void Label::focusInEvent(QFocusEvent *event)
{
    event->accept();
}

void Label::focusOutEvent(QFocusEvent *event)
{
    event->accept();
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
