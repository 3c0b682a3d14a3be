// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/colour.h"

#include <QLabel>

// A label showing a text or a picture, with its own text and background colours. It reports
// a click (left button pressed and released over it) and every pointer move over it, with or
// without a button; moves over it go no further, so the window under it never hears them.
// Where it takes the keyboard focus, Space or Enter on it is a click too, and so is the press
// action that it offers assistive technology while anything listens for its clicks.
class Label : public QLabel
{
    Q_OBJECT

public:
    explicit Label(const QString &caption = QString(), QWidget *parent = nullptr);

    OleColor ForeColor() const { return m_foreColor; }
    void SetForeColor(OleColor colour);
    OleColor BackColor() const { return m_backColor; }
    void SetBackColor(OleColor colour);

    // Whether anything listens for its clicks; such a label is a button to assistive
    // technology, any other one plain text.
    bool AnswersClicks() const;

Q_SIGNALS:
    void Click();
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void applyColours();

    OleColor m_foreColor = Black;
    OleColor m_backColor = White;
    bool m_pressed = false;
};
