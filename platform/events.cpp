// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/events.h"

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
} // namespace

void PumpEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
