// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/events.h"

#include "platform/presentation.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace
{
SleepFunction &injectedSleep()
{
    static SleepFunction sleep;
    return sleep;
}

PresentFunction &injectedPresent()
{
    static PresentFunction present;
    return present;
}
} // namespace

void PumpEvents()
{
    Presentation &presentation = Presentation::instance();
    presentation.BeforePump();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The frame becomes visible here: a screen shows a new picture only at its refresh.
    if (QWindow *window = presentation.TakeSentWindow()) {
        if (const PresentFunction &present = injectedPresent())
            present(window);
        else
            presentation.WaitUntilShown(window);
    }
}

void Sleep(int ms)
{
    if (const SleepFunction &sleep = injectedSleep())
        sleep(ms);
    else
        QThread::msleep(static_cast<unsigned long>(ms));
}

SleepFunction SetSleepFunction(SleepFunction sleep)
{
    return std::exchange(injectedSleep(), std::move(sleep));
}

PresentFunction SetPresentFunction(PresentFunction present)
{
    return std::exchange(injectedPresent(), std::move(present));
}
