// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/form1.h"
#include "platform/announcer.h"
#include "platform/font_set_up.h"
#include "platform/window.h"
#include "platform/window_system.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The game takes no command line. Qt would read its own options from it and abort on a
    // bad one (-platform, -display), or restyle the window (-reverse, -stylesheet); only the
    // program's name goes in, so any argument is ignored.
    int qtArgc = argc > 0 ? 1 : 0;
    QuietLateKeyAnswers();
    PrepareWindowSystem();
    QApplication app(qtArgc, argv);
    WindowSystemStarted();
    // Started once the application is up: beside its start, reading the font configuration
    // slowed that down by more than it saved.
    FontSetUp fonts;
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(PARVEX_APP_ID));
    Form1 form;
    ShowCentred(form);
    fonts.Wait();
    return app.exec();
}
