// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/recording_player.h"

#include "support/fake_clock.h"
#include "support/sound_samples.h"

#include <algorithm>

// Takes the place of the current player and keeps that one, so that the destructor can put it
// back; players that nest must end in reverse order, each restoring the one before it.
RecordingPlayer::RecordingPlayer()
    : m_previous(SetSoundPlayer(this))
{
}

RecordingPlayer::~RecordingPlayer()
{
    SetSoundPlayer(m_previous);
}

int RecordingPlayer::RequestCount(int effect) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
        [effect](const Request &request) { return request.effect == effect; }));
}

int RecordingPlayer::EffectOf(const QByteArray &wave)
{
    // The whole file image is compared with each built-in effect, so a wave that differs in any
    // byte from all four counts as effect 0.
    for (int effect = 1; effect <= 4; ++effect) {
        if (wave == SoundSamples::Resource(effect))
            return effect;
    }
    return 0;
}

int RecordingPlayer::DurationMs(int effect)
{
    // One byte a sample, 22,050 samples a second, rounded up to whole milliseconds.
    const qsizetype samples = SoundSamples::Samples(effect).size();
    // For example, 22,050 samples give 1000 ms and 22,051 samples give 1001 ms.
    return int((samples * 1000 + 22049) / 22050);
}

bool RecordingPlayer::IsPlaying() const
{
    if (m_playing == 0)
        return false;
    const FakeClock *clock = FakeClock::current();
    // Without a FakeClock there is no time to run out, so an effect plays until Stop.
    return !clock || clock->Now() < m_endsAt;
}

int RecordingPlayer::Playing() const
{
    return IsPlaying() ? m_playing : 0;
}

void RecordingPlayer::PlayAsync(const QByteArray &wave)
{
    const int effect = EffectOf(wave);
    // A request while an effect plays is recorded as dropped, and the effect that plays keeps its
    // end time.
    if (IsPlaying()) {
        m_requests.push_back({ effect, false });
        return;
    }
    m_requests.push_back({ effect, true });
    m_playing = effect;
    const FakeClock *clock = FakeClock::current();
    // Without a clock the end time is only a placeholder, since IsPlaying then ignores it.
    m_endsAt = (clock ? clock->Now() : 0) + DurationMs(effect);
}

void RecordingPlayer::Stop()
{
    // Each call counts, even one made while nothing plays.
    ++m_stops;
    m_playing = 0;
}

std::vector<int> RecordingPlayer::Played() const
{
    std::vector<int> played;
    for (const Request &request : m_requests) {
        if (request.played)
            played.push_back(request.effect);
    }
    return played;
}

void RecordingPlayer::Clear()
{
    // The effect that plays now is kept, so after Clear a new request can still be dropped until
    // it ends.
    m_requests.clear();
    m_stops = 0;
}
