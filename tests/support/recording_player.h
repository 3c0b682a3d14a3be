// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sound/sound.h"

#include <QByteArray>

#include <vector>

// A sound player for tests that keeps the real rules (one effect at a time, a request while
// one plays is dropped, a stop ends it at once) on the FakeClock's time: an effect plays for
// as long as its samples last. Without a FakeClock an effect plays until stopped.
class RecordingPlayer : public SoundPlayer
{
public:
    struct Request {
        int effect; // 1 to 4, or 0 for an image that is none of the program's effects
        bool played; // false: dropped because another effect was playing
    };

    RecordingPlayer(); // puts itself in place of the real player
    ~RecordingPlayer() override;

    void PlayAsync(const QByteArray &wave) override;
    void Stop() override;

    bool IsPlaying() const;
    int Playing() const; // the effect that plays now, or 0
    const std::vector<Request> &Requests() const { return m_requests; }
    int RequestCount(int effect) const; // requests for effect, played or dropped
    std::vector<int> Played() const; // the effects that sounded, in order
    int Stops() const { return m_stops; }
    void Clear();

    static int EffectOf(const QByteArray &wave); // which of the four resources wave is
    static int DurationMs(int effect); // how long the effect's samples last

private:
    std::vector<Request> m_requests;
    int m_playing = 0;
    long long m_endsAt = 0;
    int m_stops = 0;
    SoundPlayer *m_previous = nullptr;
};
