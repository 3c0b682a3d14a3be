#pragma once

#include "sound/sound.h"

struct Mix_Chunk;

// Plays the effects through SDL2_mixer on a single channel. Only SDL's audio subsystem is
// started. Where no audio device can be opened it says so once on stderr and stays silent.
class SdlPlayer : public SoundPlayer
{
public:
    static SdlPlayer &instance();

    // Opens the audio device now rather than at the first effect.
    bool Open();
    // Closes the device and SDL's audio subsystem.
    void Close();

    void PlayAsync(const QByteArray &wave) override;
    void Stop() override;
    bool IsPlaying() const;

private:
    SdlPlayer() = default;

    Mix_Chunk *m_chunk = nullptr; // what channel 0 plays, or played last
    bool m_open = false;
    bool m_failed = false;
};
