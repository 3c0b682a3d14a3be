// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QString>

class X11Session;

// Openbox, a window manager as players run one, on an X server of the test's own. It draws a
// frame with a title bar around each window (its default theme: 1 pixel at the sides and
// bottom, 20 at the top, with the close button at the right end of the bar). It ends with the
// object.
class OpenboxSession
{
public:
    OpenboxSession() = default;
    ~OpenboxSession();
    OpenboxSession(const OpenboxSession &) = delete;
    OpenboxSession &operator=(const OpenboxSession &) = delete;

    // Starts it and waits until it manages the screen; on failure Error() says why.
    bool Start(const X11Session &x);
    QString Error() const { return m_error; }

private:
    QProcess m_openbox;
    QString m_error;
};
