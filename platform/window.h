// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QSize;
class QWidget;

// Gives a top-level window a client area of a fixed size that the user cannot resize or
// maximise: a single fixed border with title, system menu, minimise and close buttons only.
void MakeFixedWindow(QWidget &window, const QSize &clientSize);

// Shows the window at the centre of the screen it is on.
void ShowCentred(QWidget &window);
