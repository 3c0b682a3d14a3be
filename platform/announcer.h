// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class QWidget;

// Has a screen reader speak a short text now, whatever has the focus: the text is shown as a
// notification, an object of its own in the window that assistive technology hears appear.
// (Orca 43 speaks a notification at once, as "notification" and its text; it speaks no change
// of a name that Qt 6.4 reports, whose event carries no text.)
//
// Texts given before the program next handles its events are spoken together, as one, once
// it does: whatever was drawn with them is on the screen by then. Without a screen reader
// listening, nothing is made and nothing is sent.
class Announcer : public QObject
{
    Q_OBJECT

public:
    // The notifications are hidden children of window, made at the first announcement.
    explicit Announcer(QWidget &window);

    void Announce(const QString &text);

    // A reader reads a notification's text when it gets to the event, which may be after
    // the next announcement; each text keeps an object of its own until this many more
    // have been spoken.
    static constexpr int Notifications = 4;

protected:
    void customEvent(QEvent *event) override;

private:
    QWidget &m_window;
    QStringList m_pending;
    std::array<QWidget *, Notifications> m_notifications {};
    int m_next = 0;
};
