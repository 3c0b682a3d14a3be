// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sound/sound.h"

#include <atomic>
#include <thread>

struct Mix_Chunk;

// Plays the effects through SDL2_mixer on a single channel, with only SDL's audio subsystem
// started. Where no audio can be opened it says so once on stderr and stays silent; a
// request a while later tries again, since a sound server may start (or come back) later.
//
// An open device wakes its thread once a buffer even in silence, and some drivers keep a
// thread of their own while SDL's audio is up. So after a few seconds without sound the
// player parks: it closes the device and SDL's audio, and the next request opens them again.
// Closing lets two buffers drain and can take a tenth of a second on ALSA, so a park closes
// on a short-lived thread of its own; only a request that comes meanwhile waits for it.
//
// A device whose sound server goes away (or whose card is unplugged) is given up by SDL,
// which then mixes into nothing at the device's pace; or, with SDL's PipeWire driver, it is
// simply no longer asked for sound. Either way the next request closes it and opens afresh,
// so the game plays on silently until a server is there again.
//
// The silences are timed on the program's clock (platform/clock.h), which tests replace.
class SdlPlayer : public SoundPlayer
{
public:
    static SdlPlayer &instance();
    ~SdlPlayer() override;

    void PlayAsync(const QByteArray &wave) override;
    void Stop() override;

    bool IsPlaying() const;
    bool IsOpen() const { return m_open || m_closing; } // holds the device, or is closing it

    // Opens SDL's audio and the device unless they are open; false where there is no audio.
    bool Open();
    // Closes the device and SDL's audio before it returns. The next request opens them again.
    void Close();

private:
    SdlPlayer() = default;

    void NoteFailure(const char *why);
    bool OutputStalled() const; // open, but not asked for a buffer for a while
    void ParkIfSilent();
    void FinishClosing();
    static void CountQuiet(int channel, void *stream, int bytes, void *player);

    Mix_Chunk *m_chunk = nullptr; // what the channel plays, or played last; a decoded copy
    bool m_open = false;
    bool m_failed = false; // the last open failed: stay silent until it is time to try again
    long long m_failedAtMs = 0;
    bool m_saidNoSound = false; // the one line on stderr has been written
    bool m_closesAtEnd = false;
    std::thread m_closer; // closes a parked device away from the event thread
    std::atomic<bool> m_closing { false };
    // Kept by the audio thread under the mixer's lock, set before the device starts.
    long long m_quietSinceMs = -1; // since when nothing has played, or -1
    bool m_parkAsked = false;
    std::atomic<long long> m_lastMixMs { 0 }; // when the output last asked for a buffer
};
