// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace
{
// A notification: never shown on the screen, named by its text for assistive technology.
class Notification : public QWidget
{
    Q_OBJECT

public:
    explicit Notification(QWidget *parent)
        : QWidget(parent)
    {
        hide(); // and kept so when the window shows
        setFocusPolicy(Qt::NoFocus);
    }

    // The name reported to assistive technology; Announce sets it just before sending the show
    // event.
    QString text;
};

// Reports the widget with the notification role, and its name from the widget's text field; every
// other text comes from the base interface.
class NotificationAccessible : public QAccessibleWidget
{
public:
    explicit NotificationAccessible(Notification *notification)
        : QAccessibleWidget(notification, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const Notification *>(widget())->text;
        return QAccessibleWidget::text(t);
    }
};

// Qt offers each object to the installed factories; returning nullptr for anything but a
// Notification leaves other widgets to their usual interfaces.
QAccessibleInterface *MakeNotificationAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Notification") && qobject_cast<Notification *>(object))
        return new NotificationAccessible(static_cast<Notification *>(object));
    return nullptr;
}
} // namespace

Announcer::Announcer(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
}

void Announcer::Announce(const QString &text)
{
    if (!QAccessible::isActive() || text.isEmpty())
        return;
    // The first announcement with a reader listening installs the factory, once per process
    // through the static, and makes every notification object at once.
    if (!m_notifications[0]) {
        static const bool accessibleInstalled
            = (QAccessible::installFactory(MakeNotificationAccessible), true);
        Q_UNUSED(accessibleInstalled);
        for (QWidget *&notification : m_notifications)
            notification = new Notification(&m_window);
    }
    // The objects are used in a ring: with four, m_next runs 0, 1, 2, 3, 0, so the fifth text
    // replaces the first's.
    auto *notification = static_cast<Notification *>(m_notifications[std::size_t(m_next)]);
    m_next = (m_next + 1) % Notifications;
    notification->text = text;
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

namespace
{
QtMessageHandler passOn = nullptr;

void dropLateKeyAnswers(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QSpiApplication::keyEventError")))
        return;
    // Every other message, other warnings included, goes on to the handler that was in place.
    passOn(type, context, message);
}
} // namespace

void QuietLateKeyAnswers()
{
    // Qt hands back its own default handler where none was installed.
    passOn = qInstallMessageHandler(dropLateKeyAnswers);
}

#include "announcer.moc"
