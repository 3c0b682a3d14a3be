// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/sdl_player.h"

#include "platform/clock.h"
#include "platform/program.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <system_error>

namespace
{
constexpr int SampleRate = 22050; // Hz, the effects' own rate
// 256 frames at 22,050 Hz is 11.6 ms: a request waits at most that long for the mixer, and
// closing the device, which lets two buffers drain, takes 23 to 35 ms.
constexpr int BufferFrames = 256;
constexpr int Channel = 0; // the only channel: at most one effect sounds at a time
// Silence that parks the device: long enough that a game played at a human pace, with
// pauses of a few seconds between presses, keeps it open and no flip waits for an open or
// for a park's close; short enough that an idle game soon costs nothing. A sound server
// suspends an idle sink after about as long (PulseAudio: 5 s).
constexpr int ParkAfterMs = 5000;
// After an open fails, requests stay silent for this long before one tries again: on a
// machine without audio a failed open costs a few milliseconds of the event thread.
constexpr int RetryAfterMs = 2000;
// An open device whose output has not asked for a buffer for this long is lost, whether or
// not its driver said so: SDL's PipeWire driver says nothing when its server goes away, its
// stream simply stops asking. A live output asks every buffer (11.6 ms here) or every
// quantum of its server (at most 2048 frames, 93 ms at 22,050 Hz); missing this many means
// it plays to no one, or with gaps that a fresh device would not have.
constexpr int StalledAfterMs = 500;

// What a desktop's sound settings show of the stream: the program by the name its window and
// menu entry carry, playing a game's sounds. SDL hands the names to PulseAudio and PipeWire;
// the role only to PipeWire (its own driver), and libpulse takes it from the environment.
constexpr const char *ProgramName = "Parvex";
constexpr const char *StreamName = "Sound effects";
constexpr const char *StreamRole = "Game"; // PipeWire's media.role for games
constexpr const char *PulseRoleVariable = "PULSE_PROP_media.role";
constexpr const char *PulseRole = "game"; // PulseAudio's media.role for games

void dropAlsaMessage(const char *, int, const char *, int, const char *, ...) { }

// Without a sound card alsa-lib writes several lines of its own to stderr before SDL gives
// up; the program says it once. The handler is process-wide, and holding the library keeps
// it in place while SDL loads and unloads ALSA at every open and park.
void quietAlsa()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(dropAlsaMessage);
}

void nameTheStream()
{
    SDL_SetHint(SDL_HINT_APP_NAME, ProgramName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, ProgramName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, StreamName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, StreamRole);
}

// libpulse adds the PULSE_PROP_* variables to its client's properties, which the server gives
// every stream of the client. Set before main(), while no other thread can read the
// environment; a role the user set stays.
[[maybe_unused]] const bool pulseRoleSet = setenv(PulseRoleVariable, PulseRole, 0) == 0;

void sayNoSound(const char *why)
{
    std::string line = why;
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::fprintf(stderr, "parvex: no sound: %s\n", line.c_str());
}

void shutAudio()
{
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Whether SDL has given up an output device since the last look. It says so only through its
// event queue, which starts with its audio; nothing else of SDL runs here to fill it.
bool outputDeviceRemoved()
{
    bool removed = false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED, SDL_AUDIODEVICEREMOVED) > 0)
        removed = removed || !event.adevice.iscapture;
    SDL_FlushEvent(SDL_AUDIODEVICEADDED);
    return removed;
}
} // namespace

SdlPlayer &SdlPlayer::instance()
{
    static SdlPlayer player;
    return player;
}

SdlPlayer::~SdlPlayer()
{
    FinishClosing();
}

void SdlPlayer::NoteFailure(const char *why)
{
    if (!m_saidNoSound)
        sayNoSound(why);
    m_saidNoSound = true;
    m_failed = true;
    m_failedAtMs = NowMs();
}

bool SdlPlayer::Open()
{
    if (m_open)
        return true;
    if (m_failed && NowMs() - m_failedAtMs < RetryAfterMs)
        return false;
    FinishClosing();
    // SDL must not take over SIGINT and SIGTERM: they end the program as usual.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    nameTheStream();
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        NoteFailure(SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(SampleRate, AUDIO_S16SYS, 1, BufferFrames) != 0) {
        NoteFailure(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_failed = false;
    Mix_AllocateChannels(1);

    m_quietSinceMs = -1;
    m_parkAsked = false;
    m_lastMixMs = NowMs();
    Mix_RegisterEffect(MIX_CHANNEL_POST, CountQuiet, nullptr, this);

    m_open = true;
    if (!m_closesAtEnd) {
        m_closesAtEnd = true;
        AtProgramEnd([this] { Close(); });
    }
    return true;
}

void SdlPlayer::Close()
{
    FinishClosing();
    if (!m_open)
        return;
    Mix_HaltChannel(Channel);
    if (m_chunk) {
        Mix_FreeChunk(m_chunk);
        m_chunk = nullptr;
    }
    shutAudio();
    m_open = false;
}

void SdlPlayer::FinishClosing()
{
    if (m_closer.joinable())
        m_closer.join();
}

// Runs on the audio thread after every buffer. It only notes the time; the close itself
// belongs to the thread that plays, so it is handed over as a queued call.
void SdlPlayer::CountQuiet(int, void *, int, void *player)
{
    auto *self = static_cast<SdlPlayer *>(player);
    const long long now = NowMs();
    self->m_lastMixMs = now;
    if (Mix_Playing(Channel)) {
        self->m_quietSinceMs = -1;
        self->m_parkAsked = false;
        return;
    }
    if (self->m_quietSinceMs < 0)
        self->m_quietSinceMs = now;
    if (!self->m_parkAsked && now - self->m_quietSinceMs >= ParkAfterMs) {
        self->m_parkAsked = true;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self] { self->ParkIfSilent(); }, Qt::QueuedConnection);
    }
}

bool SdlPlayer::OutputStalled() const
{
    return m_open && NowMs() - m_lastMixMs >= StalledAfterMs;
}

void SdlPlayer::ParkIfSilent()
{
    // A request may have started an effect since the audio thread asked.
    if (!m_open || Mix_Playing(Channel))
        return;
    if (m_chunk) {
        Mix_FreeChunk(m_chunk);
        m_chunk = nullptr;
    }
    // From here until the closer is joined this thread makes no SDL call: m_open is false, and
    // Open() and Close() join first.
    m_open = false;
    m_closing = true;
    try {
        m_closer = std::thread([this] {
            shutAudio();
            m_closing = false;
        });
    } catch (const std::system_error &) {
        shutAudio();
        m_closing = false;
    }
}

// An effect that an output no longer takes does not play, whatever the mixer holds.
bool SdlPlayer::IsPlaying() const
{
    return m_open && Mix_Playing(Channel) != 0 && !OutputStalled();
}

void SdlPlayer::PlayAsync(const QByteArray &wave)
{
    // A device that SDL gave up, or whose output stopped asking, plays to no one; another
    // open may find the server again.
    if (m_open && (outputDeviceRemoved() || OutputStalled()))
        Close();
    if (!Open() || Mix_Playing(Channel))
        return;
    // Only this thread starts effects, so nothing plays now and the last chunk is free to go.
    // The new chunk is a decoded copy of the image: the caller may refill its buffer at once.
    if (m_chunk)
        Mix_FreeChunk(m_chunk);
    m_chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wave.constData(), int(wave.size())), 1);
    if (m_chunk)
        Mix_PlayChannel(Channel, m_chunk, 0);
}

void SdlPlayer::Stop()
{
    if (m_open)
        Mix_HaltChannel(Channel);
}
