#include "support/recording_player.h"

#include "support/fake_clock.h"

#include <QFile>
#include <QString>

#include <algorithm>

namespace
{
QByteArray resource(int effect)
{
    QFile file(QStringLiteral(":/ATM_SOUND/%1").arg(effect));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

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
    for (int effect = 1; effect <= 4; ++effect) {
        if (wave == resource(effect))
            return effect;
    }
    return 0;
}

int RecordingPlayer::DurationMs(int effect)
{
    // Sample bytes at 8 bits, 22,050 samples a second; the data chunk ends the file.
    const QByteArray wave = resource(effect);
    const qsizetype data = wave.indexOf("data");
    if (data < 0)
        return 0;
    const auto *size = reinterpret_cast<const unsigned char *>(wave.constData() + data + 4);
    const quint32 bytes = size[0] | size[1] << 8 | size[2] << 16 | quint32(size[3]) << 24;
    return int((bytes * 1000 + 22049) / 22050);
}

bool RecordingPlayer::IsPlaying() const
{
    if (m_playing == 0)
        return false;
    const FakeClock *clock = FakeClock::current();
    return !clock || clock->Now() < m_endsAt;
}

int RecordingPlayer::Playing() const
{
    return IsPlaying() ? m_playing : 0;
}

void RecordingPlayer::PlayAsync(const QByteArray &wave)
{
    const int effect = EffectOf(wave);
    if (IsPlaying()) {
        m_requests.push_back({ effect, false });
        return;
    }
    m_requests.push_back({ effect, true });
    m_playing = effect;
    const FakeClock *clock = FakeClock::current();
    m_endsAt = (clock ? clock->Now() : 0) + DurationMs(effect);
}

void RecordingPlayer::Stop()
{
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
    m_requests.clear();
    m_stops = 0;
}
