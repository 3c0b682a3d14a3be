// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures how fast an effect is heard: the time to open a parked device and to close it,
// what a park costs the event thread and after how much silence it comes, and the delay from
// PlaySoundRes to the first mixed buffer that carries the effect, from a parked device and
// from an open one. On a sound server that speaks PulseAudio's protocol (PulseAudio, or
// PipeWire's pipewire-pulse) and whose sink is named "out" (bench/run starts them), it also
// records the sink's monitor and gives the delay to the effect's first sample there, as the
// sound server plays it. It also gives the pace at which the output asks the mixer for sound:
// the server's period (PipeWire's quantum), in which it takes one buffer of the mixer or more.
// Prints a table in milliseconds.
//
//   SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:<socket> build-bench/bench/sound_latency
//   SDL_AUDIODRIVER=pipewire PIPEWIRE_RUNTIME_DIR=<folder> PULSE_SERVER=unix:<folder>/pulse/native ...

#include "platform/events.h"
#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <SDL_mixer.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int Runs = 25;
constexpr int Parks = 3; // each waits for the silence that parks the device
constexpr int WaitLimitMs = 15000;
constexpr int MonitorRate = 22050; // Hz, as the sink plays
constexpr int MonitorFrames = 64; // read at a time: 2.9 ms
constexpr int QuietBeforeRequestMs = 100; // of silence at the sink before a request is timed

std::atomic<long long> firstSoundNs { 0 }; // when the mixer first put out a sample, or 0
std::atomic<int> bufferBytes { 0 }; // what the mixer hands the device at a time
// When the mixer was asked for a buffer, the first so many times after Arm().
constexpr int Stamps = 256; // about 3 s at 11.6 ms a buffer
std::array<long long, Stamps> mixedAtNs;
std::atomic<int> stamped { Stamps };

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double ms(long long ns)
{
    return ns / 1e6;
}

// Runs on the audio thread after every mixed buffer, whatever the player does.
void tap(void *, Uint8 *stream, int bytes)
{
    bufferBytes = bytes;
    if (const int at = stamped.load(); at < Stamps) {
        mixedAtNs[std::size_t(at)] = nowNs();
        stamped = at + 1;
    }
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

// Records the sink's monitor on a thread of its own and notes when a sound first arrives
// there: the end of the read that brought it, less the samples after it in that read and the
// latency of the recording that the server reports.
class Monitor
{
public:
    bool Start()
    {
        const pa_sample_spec spec { PA_SAMPLE_S16LE, MonitorRate, 1 };
        pa_buffer_attr attr {};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = MonitorFrames * 2;
        int error = 0;
        m_stream = pa_simple_new(nullptr, "parvex-bench", PA_STREAM_RECORD, "out.monitor", "sink monitor",
            &spec, nullptr, &attr, &error);
        if (!m_stream) {
            std::fprintf(stderr, "sound_latency: no sink monitor to record (%s)\n", pa_strerror(error));
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    ~Monitor()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }

    bool Running() const { return m_stream != nullptr; }
    void Arm() { m_firstSoundNs = 0; }
    long long FirstSoundNs() const { return m_firstSoundNs; }
    long long LastSoundNs() const { return m_lastSoundNs; }
    long long Reads() const { return m_reads; }

private:
    void run()
    {
        std::vector<int16_t> buffer(MonitorFrames);
        while (!m_stop) {
            int error = 0;
            if (pa_simple_read(m_stream, buffer.data(), buffer.size() * 2, &error) < 0)
                return;
            const long long readAt = nowNs();
            const long long latencyNs
                = static_cast<long long>(pa_simple_get_latency(m_stream, &error)) * 1000;
            ++m_reads;
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                if (buffer[i] == 0)
                    continue;
                const long long at = readAt - latencyNs
                    - static_cast<long long>(buffer.size() - i) * 1000000000LL / MonitorRate;
                m_lastSoundNs = readAt;
                if (m_firstSoundNs == 0)
                    m_firstSoundNs = at;
            }
        }
    }

    pa_simple *m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<long long> m_firstSoundNs { 0 };
    std::atomic<long long> m_lastSoundNs { 0 };
    std::atomic<long long> m_reads { 0 };
};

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
    void add(double v)
    {
        if (v >= 0)
            values.push_back(v);
    }
    double median()
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double max() { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    void print(const char *what)
    {
        if (!values.empty())
            std::printf("%-44s %9.2f %9.2f\n", what, median(), max());
    }
};

// The delays from the request to the first mixed buffer that holds the effect, and to its
// first sample at the sink; -1 for what did not come.
struct Delays {
    double mixed = -1;
    double heard = -1;
};

Delays request(int effect, Monitor &monitor)
{
    if (monitor.Running()) // the last effect has left the sink
        waitFor([&] { return ms(nowNs() - monitor.LastSoundNs()) > QuietBeforeRequestMs; });
    firstSoundNs = 0;
    monitor.Arm();
    const long long start = nowNs();
    PlaySoundRes(effect);
    Delays delays;
    if (waitFor([] { return firstSoundNs.load() != 0; }))
        delays.mixed = ms(firstSoundNs - start);
    if (monitor.Running() && waitFor([&] { return monitor.FirstSoundNs() != 0; }))
        delays.heard = ms(monitor.FirstSoundNs() - start);
    return delays;
}
// The output's period: it asks for one buffer of the mixer or several in a row, once a
// period. Stamps closer together than a millisecond belong to one request of the output.
struct Period {
    double ms = 0;
    double buffersEach = 0;
};

Period outputPeriod()
{
    stamped = 0;
    waitFor([] { return stamped.load() >= Stamps; });
    std::vector<long long> starts;
    std::vector<int> sizes;
    for (int i = 0; i < Stamps; ++i) {
        if (i == 0 || mixedAtNs[std::size_t(i)] - mixedAtNs[std::size_t(i - 1)] > 1000000) {
            starts.push_back(mixedAtNs[std::size_t(i)]);
            sizes.push_back(0);
        }
        ++sizes.back();
    }
    if (starts.size() < 3)
        return {};
    std::vector<double> gaps;
    for (std::size_t i = 1; i < starts.size(); ++i)
        gaps.push_back(ms(starts[i] - starts[i - 1]));
    std::sort(gaps.begin(), gaps.end());
    std::sort(sizes.begin(), sizes.end());
    return { gaps[gaps.size() / 2], double(sizes[sizes.size() / 2]) };
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SdlPlayer &player = SdlPlayer::instance();
    Mix_SetPostMix(tap, nullptr); // kept by SDL_mixer across every open and close

    Monitor monitor;
    if (std::getenv("PULSE_SERVER") && monitor.Start()) {
        // A null sink that no one listened to sleeps in long stretches; wait until it plays.
        const long long reads = monitor.Reads();
        waitFor([&] { return monitor.Reads() > reads + 100; });
    }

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

    Figures reopen, close, mixedParked, heardParked, mixedOpen, heardOpen, parkOnEventThread, silenceToPark;
    for (int run = 0; run < Runs; ++run) {
        start = nowNs();
        player.Open();
        reopen.add(ms(nowNs() - start));
        start = nowNs();
        player.Close();
        close.add(ms(nowNs() - start));
    }
    // From a parked device: the request opens it. Close() parks it again at once, as the
    // silence would after a while.
    for (int run = 0; run < Runs; ++run) {
        const Delays delays = request(FlipSound, monitor);
        mixedParked.add(delays.mixed);
        heardParked.add(delays.heard);
        waitFor([&] { return !player.IsPlaying(); });
        player.Close();
    }
    // From an open device, at some point in the buffer's cycle.
    request(NewGameSound, monitor);
    for (int run = 0; run < Runs; ++run) {
        waitFor([&] { return !player.IsPlaying(); });
        QThread::usleep(1000 * (run % 12));
        const Delays delays = request(NewGameSound, monitor);
        mixedOpen.add(delays.mixed);
        heardOpen.add(delays.heard);
    }
    const Period period = outputPeriod();
    // Parks as the silence brings them: a queued call, then the close on a thread.
    for (int run = 0; run < Parks; ++run) {
        waitFor([&] { return !player.IsPlaying(); });
        const long long silent = nowNs();
        longestPumpMs = 0;
        waitFor([&] { return !player.IsOpen(); });
        silenceToPark.add(ms(nowNs() - silent));
        parkOnEventThread.add(longestPumpMs);
        request(FlipSound, monitor);
    }

    std::printf("%-44s %9s %9s\n", "sound (milliseconds)", "median", "max");
    if (rate > 0 && bytesPerFrame > 0) {
        const int frames = bufferBytes / bytesPerFrame;
        const std::string what = "mixer buffer: " + std::to_string(frames) + " frames";
        std::printf("%-44s %9.2f %9s\n", what.c_str(), frames * 1000.0 / rate, "");
    }
    if (period.ms > 0) {
        const std::string what
            = "output period: " + std::to_string(int(period.buffersEach + 0.5)) + " buffers each";
        std::printf("%-44s %9.2f %9s\n", what.c_str(), period.ms, "");
    }
    std::printf("%-44s %9.2f %9s\n", "first open (SDL audio and device)", firstOpen, "");
    reopen.print("reopen a parked device");
    close.print("close device and SDL audio");
    silenceToPark.print("silence before a park");
    parkOnEventThread.print("park: time on the event thread");
    mixedParked.print("request to first mixed sample, parked");
    mixedOpen.print("request to first mixed sample, open");
    heardParked.print("request to first sample at the sink, parked");
    heardOpen.print("request to first sample at the sink, open");
    return 0;
}
