// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/window_system.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
// A message of Qt's, kept with the parts of its context that the message pattern may show.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray function;
    int line;
    QString text;
};

QtMessageHandler g_previousHandler = nullptr;
std::vector<HeldMessage> g_held;
QByteArray g_chosen; // the user's QT_QPA_PLATFORM, empty when Qt chooses

void holdWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt aborts after a fatal message unless the handler ends the process itself: here
        // that is Qt's "no platform plugin could be initialized".
        if (g_chosen.isEmpty())
            std::fputs("parvex: cannot open a window: no Wayland or X11 display could be reached\n", stderr);
        else
            std::fprintf(
                stderr, "parvex: cannot open a window with QT_QPA_PLATFORM=%s\n", g_chosen.constData());
        std::fflush(stderr);
        _exit(NoWindowSystemStatus);
    }
    g_held.push_back({ type, context.category, context.file, context.function, context.line, text });
}
} // namespace

void PrepareWindowSystem()
{
    g_chosen = qgetenv("QT_QPA_PLATFORM");
    // Qt tries Wayland, then X11, where the session names Wayland; otherwise X11 alone. A
    // list in QT_QPA_PLATFORM is tried in order, so X11 keeps its place and Wayland follows.
    if (g_chosen.isEmpty() && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        && qgetenv("XDG_SESSION_TYPE") != "wayland")
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    g_previousHandler = qInstallMessageHandler(holdWhileStarting);
}

void WindowSystemStarted()
{
    qInstallMessageHandler(g_previousHandler);
    for (const HeldMessage &message : g_held) {
        const QMessageLogContext context(message.file.isEmpty() ? nullptr : message.file.constData(),
            message.line, message.function.isEmpty() ? nullptr : message.function.constData(),
            message.category.isEmpty() ? nullptr : message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    g_held.clear();
    g_held.shrink_to_fit();
}
