// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// The game's sound effects, by their id among the program's "ATM_SOUND" resources.
constexpr int FlipSound = 1; // a tile turns face up
constexpr int FlipBackSound = 2; // a mismatched pair turns back
constexpr int NewGameSound = 3; // a new game begins
constexpr int WinSound = 4; // the last pair is found

// Starts effect n (1 to 4) in the background and returns at once, unless an effect is still
// playing: then the request is dropped, neither cutting the other short nor waiting for it.
// Pumps events afterwards.
void PlaySoundRes(int n);

// Silences whatever plays, at once.
void StopSound();

// The complete WAVE file image of the effect requested last.
const QByteArray &SoundData();

// Where the effects go. The program plays through SDL2_mixer; tests put in one of their own.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Starts the WAVE image in the background unless something plays; never waits. The
    // player keeps what it needs of the image until the sound has ended or been stopped.
    virtual void PlayAsync(const QByteArray &wave) = 0;
    virtual void Stop() = 0;
};

// Replaces the player (nullptr: the real one again) and returns the one that was in place.
SoundPlayer *SetSoundPlayer(SoundPlayer *player);
