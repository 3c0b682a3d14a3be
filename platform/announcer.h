// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <array>

class QWidget;

// Has a screen reader speak a short text now, whatever has the focus: the text is shown as a
// notification, an object of its own in the window that assistive technology hears appear.
// (Orca 43 speaks a notification at once, as "notification" and its text; it speaks no change
// of a name that Qt 6.4 reports, whose event carries no text.)
//
// A reader asks the program about the notification when it gets to the event, and the program
// answers between the frames of a flip and, in a pause, every few milliseconds: the notification
// goes out at once, ahead of whatever else would have the reader ask first. Without a screen
// reader listening, nothing is made and nothing is sent.
class Announcer : public QObject
{
    Q_OBJECT

public:
    // The notifications are hidden children of window, made at the first announcement.
    explicit Announcer(QWidget &window);

    void Announce(const QString &text);

    // A reader may get to a notification after the next ones have been made; each text keeps
    // an object of its own until this many more have been announced.
    static constexpr int Notifications = 4;

private:
    QWidget &m_window;
    std::array<QWidget *, Notifications> m_notifications {};
    int m_next = 0;
};

// Qt asks a screen reader about every key before the window handles it, and waits 100 ms for
// the answer; when the reader is slower (a loaded machine), Qt hands the key on all the same
// and writes a warning, "QSpiApplication::keyEventError ...", to stderr: nothing a player can
// act on. This drops that warning, and passes every other message on to the handler that was
// in place. Call it once, before the application starts.
void QuietLateKeyAnswers();
