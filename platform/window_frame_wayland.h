// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

// The frame and title bar of a fixed-size window where the program draws them itself: on
// Wayland, where a compositor may leave that to its clients. The client window becomes the
// frame's only child, at its place inside the border; the bar shows its icon and title, and
// offers minimise and close only. The title bar Qt draws there itself would offer maximise (which
// a fixed window cannot take: weston ends a client that answers it with its fixed size) and
// shows a new title only with the window's next contents.
//
// Every title change of the client shows in the bar at once; closing, from the bar or the
// compositor, closes the client; pressing the bar elsewhere moves the window.
//
// To assistive technology the frame is the window: a frame named by the title, which tells of
// each new title, holding the client; its focus is the client's.
class WindowFrame : public QWidget
{
    Q_OBJECT

public:
    // Margins around the client: the bar at the top, a border at the other sides.
    static constexpr int Border = 3; // pixels
    static constexpr int TitleBarHeight = 30; // pixels

    // The client stays its owner's: the frame never deletes it, and goes when it goes.
    explicit WindowFrame(QWidget &client);
    ~WindowFrame() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Button { None, Minimise, Close };
    QRect buttonRect(Button button) const;
    Button buttonAt(QPoint at) const;
    QRect titleBarRect() const;

    QPointer<QWidget> m_client;
    Button m_pressed = Button::None;
    std::optional<QPoint> m_dragFrom; // a press on the bar, away from its buttons, not yet a move
};
