// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/events.h"

#include "platform/presentation.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <utility>

namespace
{
constexpr qint64 AnswerPollMs = 2; // how often a pause looks for a screen reader's questions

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
    if (const SleepFunction &sleep = injectedSleep()) {
        sleep(ms);
        return;
    }
    if (!QAccessible::isActive()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    // A screen reader asks the program about each event before it speaks, and waits for the
    // answers one by one: they still come during a pause (queued calls are how they arrive),
    // or the number of a mismatched pair would be spoken only once the pair turns back. No
    // input, paint or other event is handled here.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    for (;;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min(left, AnswerPollMs)));
    }
}

SleepFunction SetSleepFunction(SleepFunction sleep)
{
    return std::exchange(injectedSleep(), std::move(sleep));
}

PresentFunction SetPresentFunction(PresentFunction present)
{
    return std::exchange(injectedPresent(), std::move(present));
}
