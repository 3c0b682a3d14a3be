// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound module on SDL's dummy driver, which plays in real time without a device. What the
// mixer puts out is recorded after every buffer, so a test can tell which effect sounded.

#include "support/sound_samples.h"

#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QtTest>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <vector>

using namespace SoundSamples;

namespace
{
constexpr int ParkTimeoutMs = 15000; // five seconds of silence park; this leaves room for a slow machine
// A player's look at the board between two presses, on top of the rest of the flip that
// follows the end of its effect: a pause of a human pace.
constexpr int PauseBetweenPressesMs = 3500;

QMutex mixedLock;
std::vector<int> mixed; // everything the mixer has put out since the test began
std::atomic<qsizetype> bufferSamples { 0 }; // what the mixer puts out at a time

void record(void *, Uint8 *stream, int bytes)
{
    const auto *samples = reinterpret_cast<const Sint16 *>(stream);
    QMutexLocker locker(&mixedLock);
    mixed.insert(mixed.end(), samples, samples + bytes / 2);
    bufferSamples = bytes / 2;
}

std::vector<int> mixedSoFar()
{
    QMutexLocker locker(&mixedLock);
    return mixed;
}

// The threads of this process that SDL's audio runs: the device's, and a driver's own.
QStringList sdlAudioThreads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromLatin1(comm.readAll()).trimmed();
            if (name.startsWith(QLatin1String("SDL")))
                names.append(name);
        }
    }
    return names;
}
} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requestReturnsWhileItsEffectPlays_data();
    void requestReturnsWhileItsEffectPlays();
    void requestWhilePlayingIsDropped();
    void nextRequestSoundsAfterAnEffectEnds_data();
    void nextRequestSoundsAfterAnEffectEnds();
    void stopSilencesAtOnceAndTheNextRequestSounds();
    void stopWhileSilentChangesNothing();
    void silenceParksTheDevice();
    void pauseBetweenPressesKeepsTheDeviceOpen();
    void requestPumpsEvents_data();
    void requestPumpsEvents();

private:
    SdlPlayer &m_player = SdlPlayer::instance();
};

void TestSound::initTestCase()
{
    qputenv("SDL_AUDIODRIVER", "dummy");
    Mix_SetPostMix(record, nullptr); // SDL_mixer keeps it through every open and park
}

void TestSound::init()
{
    QMutexLocker locker(&mixedLock);
    mixed.clear();
}

void TestSound::cleanup()
{
    StopSound();
    m_player.Close();
}

void TestSound::requestReturnsWhileItsEffectPlays_data()
{
    QTest::addColumn<int>("effect");
    QTest::newRow("1 flip") << 1;
    QTest::newRow("2 flip back") << 2;
    QTest::newRow("3 new game") << 3;
    QTest::newRow("4 win") << 4;
}

// Catches a request that waits for its effect's end, loads the wrong resource or plays it in part.
void TestSound::requestReturnsWhileItsEffectPlays()
{
    QFETCH(int, effect);

    PlaySoundRes(effect);
    QVERIFY(m_player.IsPlaying());
    QCOMPARE(SoundData(), Resource(effect));

    QTRY_VERIFY(!m_player.IsPlaying());
    const std::vector<int> out = mixedSoFar();
    const qsizetype at = Find(out, effect);
    QVERIFY(at >= 0);
    QCOMPARE(SoundingSpan(out, at + Samples(effect).size(), out.size()).first, qsizetype(-1));
}

// Catches a request that cuts the playing effect, waits to play after it, or spoils it via SoundData.
void TestSound::requestWhilePlayingIsDropped()
{
    PlaySoundRes(FlipSound);
    PlaySoundRes(WinSound);
    QCOMPARE(SoundData(), Resource(WinSound));
    PlaySoundRes(FlipBackSound);

    QTRY_VERIFY(!m_player.IsPlaying());
    const std::vector<int> out = mixedSoFar();
    const qsizetype at = Find(out, FlipSound);
    QVERIFY(at >= 0);
    // Nothing sounds after it; a late start of a dropped request would show up here.
    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsOpen(), ParkTimeoutMs);
    const std::vector<int> all = mixedSoFar();
    QCOMPARE(SoundingSpan(all, at + Samples(FlipSound).size(), all.size()).first, qsizetype(-1));
}

void TestSound::nextRequestSoundsAfterAnEffectEnds_data()
{
    QTest::addColumn<bool>("parkFirst");
    QTest::newRow("device still open") << false;
    QTest::newRow("device parked") << true;
}

// Catches a player that counts an ended effect as playing, or cannot play again once parked.
void TestSound::nextRequestSoundsAfterAnEffectEnds()
{
    QFETCH(bool, parkFirst);

    PlaySoundRes(NewGameSound);
    QTRY_VERIFY(!m_player.IsPlaying());
    if (parkFirst)
        QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsOpen(), ParkTimeoutMs);

    PlaySoundRes(FlipSound);
    QVERIFY(m_player.IsPlaying());
    QTRY_VERIFY(!m_player.IsPlaying());

    const std::vector<int> out = mixedSoFar();
    const qsizetype first = Find(out, NewGameSound);
    QVERIFY(first >= 0);
    QVERIFY(Find(out, FlipSound, first + Samples(NewGameSound).size()) >= 0);
}

// Catches a stop that lets the effect play on, and a request after a stop that is dropped.
void TestSound::stopSilencesAtOnceAndTheNextRequestSounds()
{
    auto sounded = [] {
        const std::vector<int> out = mixedSoFar();
        return SoundingSpan(out, 0, out.size()).first >= 0;
    };
    PlaySoundRes(WinSound);
    QTRY_VERIFY(sounded());
    const qsizetype mixedAtStop = mixedSoFar().size();
    StopSound();
    QVERIFY(!m_player.IsPlaying());
    PlaySoundRes(FlipSound);
    QVERIFY(m_player.IsPlaying());
    QTRY_VERIFY(!m_player.IsPlaying());

    // The win effect sounds from its start up to the cut, then the flip sounds whole. Past what
    // had been mixed at the stop, at most the buffer being mixed then and the next may hold it.
    const std::vector<int> out = mixedSoFar();
    const qsizetype winStart = SoundingSpan(out, 0, out.size()).first - Lead(WinSound);
    const qsizetype cut = winStart + MatchingPrefix(out, WinSound, winStart);
    QVERIFY2(cut - winStart < Samples(WinSound).size(), "the win effect played to its end");
    QVERIFY2(cut <= mixedAtStop + 2 * bufferSamples,
        qPrintable(QStringLiteral("%1 samples of it after the stop").arg(cut - mixedAtStop)));
    QVERIFY(Find(out, FlipSound, cut) >= 0);
}

// Catches a stop with nothing playing that breaks the next request.
void TestSound::stopWhileSilentChangesNothing()
{
    StopSound();
    PlaySoundRes(FlipBackSound);
    QVERIFY(m_player.IsPlaying());
    QTRY_VERIFY(!m_player.IsPlaying());
    QVERIFY(Find(mixedSoFar(), FlipBackSound) >= 0);
}

// Catches a device left open in silence, whose thread wakes every buffer while the game waits.
void TestSound::silenceParksTheDevice()
{
    PlaySoundRes(NewGameSound);
    QVERIFY(m_player.IsOpen());
    QTRY_VERIFY(!sdlAudioThreads().isEmpty()); // so the check below can fail

    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsOpen(), ParkTimeoutMs);
    QCOMPARE(SDL_WasInit(SDL_INIT_AUDIO), Uint32(0));
    QCOMPARE(sdlAudioThreads(), QStringList());
}

// Catches a device parked within a pause that a player takes between two presses, so that the
// next flip waits for the device to open again (or, while the park closes it, for the close).
void TestSound::pauseBetweenPressesKeepsTheDeviceOpen()
{
    PlaySoundRes(FlipSound);
    QTRY_VERIFY(!m_player.IsPlaying());
    QTest::qWait(PauseBetweenPressesMs); // handles the park's queued call, if one comes
    QVERIFY(m_player.IsOpen());
}

void TestSound::requestPumpsEvents_data()
{
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("request that plays") << false;
    QTest::newRow("request that is dropped") << true;
}

// Catches a request that returns without handling the events pending at that moment.
void TestSound::requestPumpsEvents()
{
    QFETCH(bool, whilePlaying);

    if (whilePlaying)
        PlaySoundRes(WinSound);
    bool handled = false;
    QMetaObject::invokeMethod(
        this, [&handled] { handled = true; }, Qt::QueuedConnection);
    PlaySoundRes(FlipSound);
    QVERIFY(handled);
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
