// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// What reaches the audio device, on SDL's disk driver: it writes every buffer the device would
// play to a file, which is complete once the device is closed. The player times its silences
// on a FakeClock, so that the park that closes the device needs no seconds of waiting.

#include "support/fake_clock.h"
#include "support/sound_samples.h"

#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using namespace SoundSamples;

namespace
{
constexpr int ParkAfterMs = 5000; // of silence, on the player's clock
constexpr int RetryAfterMs = 2000; // after a failed open, on the player's clock
constexpr int ParkTimeoutMs = 15000; // of real time, for a slow machine
} // namespace

class TestSoundOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requestedEffectReachesTheDevice_data();
    void requestedEffectReachesTheDevice();
    void droppedRequestLeavesThePlayingEffectWhole();
    void stopCutsTheEffectAndTheNextOneReachesTheDevice();
    void failedOpenIsTriedAgainOnceTheRetryIsDue();

private:
    // Lets the silence that parks the device pass on the player's clock, in steps until the
    // mixer has seen it begin, and waits for the park.
    bool waitForPark();
    // What the device was given, once a park has closed it and so the file.
    std::vector<int> deviceOutput() const { return deviceOutput(m_file); }
    static std::vector<int> deviceOutput(const QString &file);

    FakeClock m_clock;
    SdlPlayer &m_player = SdlPlayer::instance();
    QTemporaryDir m_dir;
    QString m_file;
};

void TestSoundOutput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("device.raw"));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_file));
}

void TestSoundOutput::init()
{
    QFile::remove(m_file);
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_file));
    qunsetenv("SDL_DISKAUDIODELAY"); // real time unless a test asks for full speed
}

void TestSoundOutput::cleanup()
{
    StopSound();
    m_player.Close();
}

bool TestSoundOutput::waitForPark()
{
    if (!QTest::qWaitFor([this] { return !m_player.IsPlaying(); }, ParkTimeoutMs))
        return false;
    return QTest::qWaitFor(
        [this] {
            m_clock.Advance(ParkAfterMs);
            QTest::qWait(20); // a buffer or more, and the park's queued call
            return !m_player.IsOpen();
        },
        ParkTimeoutMs);
}

std::vector<int> TestSoundOutput::deviceOutput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<int> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

void TestSoundOutput::requestedEffectReachesTheDevice_data()
{
    QTest::addColumn<int>("effect");
    QTest::newRow("1 flip") << 1;
    QTest::newRow("2 flip back") << 2;
    QTest::newRow("3 new game") << 3;
    QTest::newRow("4 win") << 4;
}

// Catches effects that miss the device, reach it in part, or come out changed in format or speed.
void TestSoundOutput::requestedEffectReachesTheDevice()
{
    QFETCH(int, effect);
    qputenv("SDL_DISKAUDIODELAY", "0"); // as fast as the mixer goes

    PlaySoundRes(effect);
    QVERIFY(waitForPark());
    const std::vector<int> out = deviceOutput();
    QVERIFY(!out.empty());
    const qsizetype at = Find(out, effect);
    QVERIFY2(at >= 0, "the effect is not in the device's output, sample for sample");
    QCOMPARE(SoundingSpan(out, at + Samples(effect).size(), out.size()).first, qsizetype(-1));
}

// Catches a dropped request (which refills SoundData) that replaces, restarts or spoils the effect.
void TestSoundOutput::droppedRequestLeavesThePlayingEffectWhole()
{
    PlaySoundRes(WinSound);
    PlaySoundRes(FlipSound);
    PlaySoundRes(NewGameSound);
    QCOMPARE(SoundData(), Resource(NewGameSound));

    QVERIFY(waitForPark());
    const std::vector<int> out = deviceOutput();
    const qsizetype at = Find(out, WinSound);
    QVERIFY2(at >= 0, "the win effect did not reach the device whole");
    QCOMPARE(SoundingSpan(out, at + Samples(WinSound).size(), out.size()).first, qsizetype(-1));
}

// Catches a stop that lets the effect reach the device on, and a request after it that never does.
void TestSoundOutput::stopCutsTheEffectAndTheNextOneReachesTheDevice()
{
    PlaySoundRes(WinSound);
    QTest::qWait(200); // about a quarter of the effect
    QVERIFY(m_player.IsPlaying());
    StopSound();
    PlaySoundRes(FlipSound);

    QVERIFY(waitForPark());
    const std::vector<int> out = deviceOutput();
    const qsizetype winStart = SoundingSpan(out, 0, out.size()).first - Lead(WinSound);
    QVERIFY(winStart >= 0);
    const qsizetype heard = MatchingPrefix(out, WinSound, winStart);
    QVERIFY2(heard > Lead(WinSound), "the win effect never reached the device");
    QVERIFY2(heard < Samples(WinSound).size(), "the win effect played to its end");
    const qsizetype flip = Find(out, FlipSound, winStart + heard);
    QVERIFY2(flip >= 0, "the flip after the stop did not reach the device whole");
}

// Catches a player that tries to open again at every request after an open failed (a few
// milliseconds of the event thread each, on a machine without audio), and one that never
// tries again, so that a sound server that comes later is never heard.
void TestSoundOutput::failedOpenIsTriedAgainOnceTheRetryIsDue()
{
    const QString later = m_dir.filePath(QStringLiteral("later/device.raw"));
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(later)); // in a folder not there yet
    PlaySoundRes(FlipSound);
    QVERIFY(!m_player.IsOpen());

    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("later"))); // the device can open from now on
    m_clock.Advance(RetryAfterMs - 100);
    PlaySoundRes(FlipSound);
    QVERIFY2(!m_player.IsOpen(), "tried again before the retry was due");
    m_clock.Advance(100);
    PlaySoundRes(FlipSound);
    QVERIFY2(m_player.IsOpen(), "not tried again once the retry was due");

    QVERIFY(waitForPark());
    QVERIFY2(Find(deviceOutput(later), FlipSound) >= 0, "the flip did not reach the device whole");
}

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_sound_output.moc"
