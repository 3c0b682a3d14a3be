// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// What reaches the audio device, on SDL's disk driver: it writes every buffer the device would
// play to a file, which is complete once the device is closed.

#include "support/sound_samples.h"

#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using namespace SoundSamples;

namespace
{
constexpr int ParkTimeoutMs = 15000; // five seconds of silence park; this leaves room for a slow machine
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

private:
    // What the device was given, once a park has closed it and so the file.
    std::vector<int> deviceOutput() const;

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
    qunsetenv("SDL_DISKAUDIODELAY"); // real time unless a test asks for full speed
}

void TestSoundOutput::cleanup()
{
    StopSound();
    m_player.Close();
}

std::vector<int> TestSoundOutput::deviceOutput() const
{
    QFile file(m_file);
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
    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsOpen(), ParkTimeoutMs);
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

    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsOpen(), ParkTimeoutMs);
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

    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsOpen(), ParkTimeoutMs);
    const std::vector<int> out = deviceOutput();
    const qsizetype winStart = SoundingSpan(out, 0, out.size()).first - Lead(WinSound);
    QVERIFY(winStart >= 0);
    const qsizetype heard = MatchingPrefix(out, WinSound, winStart);
    QVERIFY2(heard > Lead(WinSound), "the win effect never reached the device");
    QVERIFY2(heard < Samples(WinSound).size(), "the win effect played to its end");
    const qsizetype flip = Find(out, FlipSound, winStart + heard);
    QVERIFY2(flip >= 0, "the flip after the stop did not reach the device whole");
}

QTEST_GUILESS_MAIN(TestSoundOutput)
#include "tst_sound_output.moc"
