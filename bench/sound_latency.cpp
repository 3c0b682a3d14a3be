// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures how fast an effect reaches the mixer: the time to open a parked device, the time
// to close it, what a park costs the event thread, and the delay from PlaySoundRes to the
// first mixed buffer that carries the effect, both from a parked device and from an open one. Run it on SDL's
// disk driver in real time (see bench/CMakeLists.txt); it prints a table in milliseconds.

#include "platform/events.h"
#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int Runs = 25;
constexpr int WaitLimitMs = 5000;

std::atomic<long long> firstSoundNs { 0 }; // when the mixer first put out a sample, or 0
std::atomic<int> bufferBytes { 0 }; // what the mixer hands the device at a time

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Runs on the audio thread after every mixed buffer, whatever the player does.
void tap(void *, Uint8 *stream, int bytes)
{
    bufferBytes = bytes;
    if (firstSoundNs.load() != 0)
        return;
    const auto *samples = reinterpret_cast<const Sint16 *>(stream);
    for (int i = 0; i < bytes / 2; ++i) {
        if (samples[i] != 0) {
            firstSoundNs = nowNs();
            return;
        }
    }
}

double ms(long long ns)
{
    return ns / 1e6;
}

double longestPumpMs = 0; // the longest the event thread spent in one PumpEvents()

bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > WaitLimitMs)
            return false;
        const long long start = nowNs();
        PumpEvents();
        longestPumpMs = std::max(longestPumpMs, ms(nowNs() - start));
        QThread::usleep(200);
    }
    return true;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median()
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double max() { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// The delay from the request to the first mixed buffer that holds the effect.
double requestToSound(int effect)
{
    firstSoundNs = 0;
    const long long start = nowNs();
    PlaySoundRes(effect);
    if (!waitFor([] { return firstSoundNs.load() != 0; }))
        return -1;
    return ms(firstSoundNs - start);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SdlPlayer &player = SdlPlayer::instance();
    Mix_SetPostMix(tap, nullptr); // kept by SDL_mixer across every open and close

    long long start = nowNs();
    if (!player.Open()) {
        std::fprintf(stderr, "no audio device\n");
        return 1;
    }
    const double firstOpen = ms(nowNs() - start);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    const int bytesPerFrame = channels * SDL_AUDIO_BITSIZE(format) / 8;
    player.Close();

    Figures reopen, close, parkOnEventThread, fromParked, fromOpen;
    for (int run = 0; run < Runs; ++run) {
        start = nowNs();
        player.Open();
        reopen.add(ms(nowNs() - start));
        start = nowNs();
        player.Close();
        close.add(ms(nowNs() - start));
    }
    for (int run = 0; run < Runs; ++run) {
        fromParked.add(requestToSound(FlipSound));
        // Still open: the same request, at some point in the buffer's cycle.
        waitFor([&] { return !player.IsPlaying(); });
        QThread::usleep(1000 * (run % 12));
        fromOpen.add(requestToSound(NewGameSound));
        waitFor([&] { return !player.IsPlaying(); });
        // The park arrives as a queued call after a second of silence.
        longestPumpMs = 0;
        waitFor([&] { return !player.IsOpen(); });
        parkOnEventThread.add(longestPumpMs);
    }

    std::printf("%-44s %9s %9s\n", "sound (milliseconds)", "median", "max");
    if (rate > 0 && bytesPerFrame > 0) {
        const int frames = bufferBytes / bytesPerFrame;
        const std::string what = "mixer buffer: " + std::to_string(frames) + " frames";
        std::printf("%-44s %9.2f %9s\n", what.c_str(), frames * 1000.0 / rate, "");
    }
    std::printf("%-44s %9.2f %9s\n", "first open (SDL audio and device)", firstOpen, "");
    std::printf("%-44s %9.2f %9.2f\n", "reopen a parked device", reopen.median(), reopen.max());
    std::printf("%-44s %9.2f %9.2f\n", "close device and SDL audio", close.median(), close.max());
    std::printf("%-44s %9.2f %9.2f\n", "park: time on the event thread", parkOnEventThread.median(),
        parkOnEventThread.max());
    std::printf("%-44s %9.2f %9.2f\n", "request to first mixed sample, parked", fromParked.median(),
        fromParked.max());
    std::printf(
        "%-44s %9.2f %9.2f\n", "request to first mixed sample, open", fromOpen.median(), fromOpen.max());
    return 0;
}
