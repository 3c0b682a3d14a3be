#include "sound/sdl_player.h"

#include "platform/program.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

constexpr int SampleRate = 22050; // Hz, the effects' own rate
constexpr int BufferFrames = 512; // about 23 ms at 22,050 Hz, so a sound starts with its flip
constexpr int Channel = 0; // the one channel: at most one effect sounds at a time

SdlPlayer &SdlPlayer::instance()
{
    static SdlPlayer player;
    return player;
}

bool SdlPlayer::Open()
{
    if (m_open || m_failed)
        return m_open;
    // SDL must not take over SIGINT and SIGTERM: they end the program as usual.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "parvex: no sound: %s\n", SDL_GetError());
        m_failed = true;
        return false;
    }
    if (Mix_OpenAudio(SampleRate, AUDIO_S16SYS, 1, BufferFrames) != 0) {
        std::fprintf(stderr, "parvex: no sound: %s\n", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_failed = true;
        return false;
    }
    Mix_AllocateChannels(1);
    m_open = true;
    AtProgramEnd([this] { Close(); });
    return true;
}

void SdlPlayer::Close()
{
    if (!m_open)
        return;
    Mix_HaltChannel(Channel);
    if (m_chunk) {
        Mix_FreeChunk(m_chunk);
        m_chunk = nullptr;
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_open = false;
}

bool SdlPlayer::IsPlaying() const
{
    return m_open && Mix_Playing(Channel) != 0;
}

void SdlPlayer::PlayAsync(const QByteArray &wave)
{
    if (!Open() || IsPlaying())
        return;
    // The chunk is a decoded copy of the image, so the caller may refill its buffer at once.
    // Nothing plays now, so the previous chunk is free to go.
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
