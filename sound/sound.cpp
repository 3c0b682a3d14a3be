// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sound/sound.h"

#include "platform/events.h"
#include "sound/sdl_player.h"

#include <QFile>
#include <QString>

#include <utility>

namespace
{
// Routes effect requests to the injected player when one is set and to SDL's otherwise, reading
// each effect's WAVE image from the program's resources and keeping the latest one for
// SoundData().
QByteArray soundData;
SoundPlayer *injectedPlayer = nullptr;

SoundPlayer &player()
{
    if (injectedPlayer)
        return *injectedPlayer;
    return SdlPlayer::instance();
}

QByteArray loadResource(const char *type, int id)
{
    // Id 3 gives ":/ATM_SOUND/3"; a resource that will not open yields an empty array.
    QFile resource(QStringLiteral(":/%1/%2").arg(QLatin1String(type)).arg(id));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    return resource.readAll();
}
} // namespace

void PlaySoundRes(int n)
{
    soundData = loadResource("ATM_SOUND", n);
    player().PlayAsync(soundData);
    PumpEvents();
}

void StopSound()
{
    player().Stop();
}

const QByteArray &SoundData()
{
    return soundData;
}

SoundPlayer *SetSoundPlayer(SoundPlayer *player)
{
    return std::exchange(injectedPlayer, player);
}
