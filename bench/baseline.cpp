// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor for the game's start-up and memory: the least a program on the same stack does
// to show the same window. A bare Qt Widgets window of the game's size and title, fixed like
// the game's; nothing else: no children, no fonts, no resources.
//
// The game opens SDL's audio only when it first plays an effect, so the floor opens none by
// default. With --open-audio it opens it before showing the window, with the same calls and
// parameters as the game's player, to show what audio at start-up would cost.
//
// With --text it also shows the game's three captions, in the game's font and places: the
// floor for a window that has to draw text, which costs font set-up a bare window never pays.

#include "platform/fonts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

constexpr int ClientWidth = 361; // pixels
constexpr int ClientHeight = 403; // pixels
constexpr int SampleRate = 22050; // Hz
constexpr int BufferFrames = 256;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    if (QApplication::arguments().contains(QStringLiteral("--open-audio"))) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0
            || Mix_OpenAudio(SampleRate, AUDIO_S16SYS, 1, BufferFrames) != 0)
            std::fprintf(stderr, "parvex-baseline: no sound: %s\n", SDL_GetError());
        else
            Mix_AllocateChannels(1);
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Parvex"));
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(ClientWidth, ClientHeight);
    if (QApplication::arguments().contains(QStringLiteral("--text"))) {
        const struct {
            const char *text;
            QRect geometry;
        } captions[] = {
            { "New Game", { 16, 360, 62, 13 } },
            { "Exit", { 16, 376, 22, 13 } },
            { "Parvex: find the pairs.\nMade for fun by the Parvex team.", { 90, 360, 213, 29 } },
        };
        for (const auto &caption : captions) {
            auto *label = new QLabel(QString::fromUtf8(caption.text), &window);
            label->setFont(SansSerifFont(8.25, true));
            label->setGeometry(caption.geometry);
            label->setWordWrap(true);
        }
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
