// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound module on SDL's dummy driver, which plays in real time without a device. What the
// mixer puts out is recorded after every buffer, so a test can tell which effect sounded. The
// player times its silences on a FakeClock, so that a park needs no seconds of waiting.

#include "support/fake_clock.h"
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
constexpr int MixerRate = 22050; // Hz
constexpr int ParkAfterMs = 5000; // of silence, on the player's clock
// Of an output that no longer asks for sound, on the player's clock, before a request gives
// its device up.
constexpr int StalledAfterMs = 500;
// Of real time after an effect's end, in which a dropped request that started late would sound.
constexpr int LateStartWindowMs = 300;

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

qsizetype mixedSamples()
{
    QMutexLocker locker(&mixedLock);
    return qsizetype(mixed.size());
}

// Waits until the mixer has put out at least this many more samples.
bool waitToMix(qsizetype samples)
{
    const qsizetype until = mixedSamples() + samples;
    return QTest::qWaitFor([until] { return mixedSamples() >= until; });
}

// The device SDL_mixer opened, found among SDL's device ids, or 0.
SDL_AudioDeviceID openDevice()
{
    for (SDL_AudioDeviceID id = 1; id < 32; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            return id;
    }
    return 0;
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
    void pauseBetweenPressesKeepsTheDeviceOpen_data();
    void pauseBetweenPressesKeepsTheDeviceOpen();
    void outputThatStopsAskingIsReplacedAtTheNextRequest_data();
    void outputThatStopsAskingIsReplacedAtTheNextRequest();
    void requestPumpsEvents_data();
    void requestPumpsEvents();

private:
    // Lets this much silence pass on the player's clock, once the mixer has seen the silence
    // begin, and waits until it has looked at the time again (or parked).
    bool passSilence(int ms);

    FakeClock m_clock;
    SdlPlayer &m_player = SdlPlayer::instance();
};

bool TestSound::passSilence(int ms)
{
    const qsizetype twoBuffers = 2 * qMax(bufferSamples.load(), qsizetype(1));
    if (!waitToMix(twoBuffers))
        return false;
    m_clock.Advance(ms);
    // Two more buffers, or the park that they brought.
    const qsizetype until = mixedSamples() + twoBuffers;
    return QTest::qWaitFor([this, until] { return mixedSamples() >= until || !m_player.IsOpen(); });
}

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
    QVERIFY(waitToMix(MixerRate * LateStartWindowMs / 1000));
    QVERIFY(passSilence(ParkAfterMs));
    QTRY_VERIFY(!m_player.IsOpen());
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
    if (parkFirst) {
        QVERIFY(passSilence(ParkAfterMs));
        QTRY_VERIFY(!m_player.IsOpen());
    }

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
    QTRY_VERIFY(!m_player.IsPlaying());

    QVERIFY(passSilence(ParkAfterMs));
    QTRY_VERIFY(!m_player.IsOpen());
    QCOMPARE(SDL_WasInit(SDL_INIT_AUDIO), Uint32(0));
    QCOMPARE(sdlAudioThreads(), QStringList());
}

void TestSound::pauseBetweenPressesKeepsTheDeviceOpen_data()
{
    QTest::addColumn<int>("pauseMs");
    // A player's look at the board between two presses, on top of the rest of the flip that
    // follows the end of its effect: a pause of a human pace.
    QTest::newRow("a look at the board (3.5 s)") << 3500;
    QTest::newRow("just short of the park (4.9 s)") << ParkAfterMs - 100;
}

// Catches a device parked within a pause that a player takes between two presses, so that the
// next flip waits for the device to open again (or, while the park closes it, for the close).
void TestSound::pauseBetweenPressesKeepsTheDeviceOpen()
{
    QFETCH(int, pauseMs);

    PlaySoundRes(FlipSound);
    QTRY_VERIFY(!m_player.IsPlaying());
    QVERIFY(passSilence(pauseMs));
    QTest::qWait(100); // handles the park's queued call, if one comes
    QVERIFY(m_player.IsOpen());
}

void TestSound::outputThatStopsAskingIsReplacedAtTheNextRequest_data()
{
    QTest::addColumn<int>("stoppedForMs");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("a hiccup: the device is kept") << StalledAfterMs - 100 << false;
    QTest::newRow("stopped: a new device plays") << StalledAfterMs + 100 << true;
}

// Catches a player that keeps a device whose output no longer asks for sound (SDL's PipeWire
// driver, when its server goes away, sends no removal and simply stops calling), so that the
// effect it held counts as playing for ever and every later request is dropped; and one that
// gives a device up for a hiccup.
void TestSound::outputThatStopsAskingIsReplacedAtTheNextRequest()
{
    QFETCH(int, stoppedForMs);
    QFETCH(bool, replaced);

    PlaySoundRes(WinSound);
    QTRY_VERIFY(SoundingSpan(mixedSoFar(), 0, mixedSamples()).first >= 0);
    const SDL_AudioDeviceID device = openDevice();
    QVERIFY(device != 0);
    SDL_PauseAudioDevice(device, 1); // the output asks for nothing more, mid-effect
    const qsizetype mixedAtStop = mixedSamples();
    m_clock.Advance(stoppedForMs);

    PlaySoundRes(FlipSound);
    if (replaced) {
        QVERIFY(m_player.IsPlaying());
        QTRY_VERIFY(!m_player.IsPlaying());
        QVERIFY2(Find(mixedSoFar(), FlipSound, mixedAtStop) >= 0, "the flip did not sound on a new device");
    } else {
        QVERIFY(m_player.IsPlaying());
        SDL_PauseAudioDevice(device, 0);
        QTRY_VERIFY(!m_player.IsPlaying());
        const std::vector<int> out = mixedSoFar();
        const qsizetype at = Find(out, WinSound);
        QVERIFY2(at >= 0, "the win effect did not go on to its end on the same device");
        QCOMPARE(SoundingSpan(out, at + Samples(WinSound).size(), out.size()).first, qsizetype(-1));
    }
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
