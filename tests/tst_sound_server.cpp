// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound module on a sound server, as on a desktop: a PulseAudio server of the test's own,
// whose sink is recorded, so that a test hears what reached the server sample for sample.

#include "support/pulse_session.h"
#include "support/sound_samples.h"

#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QtTest>

#include <csignal>
#include <vector>

using namespace SoundSamples;

namespace
{
constexpr int HeardTimeoutMs = 5000; // from a request to its effect's end in the recording
constexpr int RequestEveryMs = 700; // about a flip and a short look, between reveals
constexpr int FoundAgainTimeoutMs = 30000; // for a player that tries the server again
} // namespace

class TestSoundServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void effectReachesTheServerWhole_data();
    void effectReachesTheServerWhole();
    void serverThatGoesAwayIsFoundAgain_data();
    void serverThatGoesAwayIsFoundAgain();

private:
    // Effect n in the recording at or after from, once it is there whole.
    Heard waitToHear(int effect, qsizetype from, int timeoutMs = HeardTimeoutMs);

    SdlPlayer &m_player = SdlPlayer::instance();
    PulseSession m_pulse;
};

void TestSoundServer::initTestCase()
{
    m_pulse.UseForThisProcess();
}

void TestSoundServer::init()
{
    if (!m_pulse.IsRunning())
        QVERIFY2(m_pulse.Start(), qPrintable(m_pulse.Error()));
    QVERIFY2(m_pulse.StartRecording(), qPrintable(m_pulse.Error()));
}

void TestSoundServer::cleanup()
{
    StopSound();
    m_player.Close();
}

Heard TestSoundServer::waitToHear(int effect, qsizetype from, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const Heard heard = FindAllowingGaps(m_pulse.Recording(), effect, from);
        if (heard.start >= 0)
            return heard;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return {};
}

void TestSoundServer::effectReachesTheServerWhole_data()
{
    QTest::addColumn<int>("effect");
    QTest::newRow("1 flip") << 1;
    QTest::newRow("2 flip back") << 2;
    QTest::newRow("3 new game") << 3;
    QTest::newRow("4 win") << 4;
}

// Catches effects that a sound server gets in part, changed, or not at all, and sound after
// an effect's end.
void TestSoundServer::effectReachesTheServerWhole()
{
    QFETCH(int, effect);

    const qsizetype from = m_pulse.RecordedSamples();
    PlaySoundRes(effect);
    const Heard heard = waitToHear(effect, from);
    QVERIFY2(heard.start >= 0, "the effect did not reach the server sample for sample");
    QTRY_VERIFY(!m_player.IsPlaying());
    QTest::qWait(200); // what the server still held
    const std::vector<int> all = m_pulse.Recording();
    QCOMPARE(SoundingSpan(all, heard.end, all.size()).first, qsizetype(-1));
}

void TestSoundServer::serverThatGoesAwayIsFoundAgain_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("server ends (SIGTERM)") << int(SIGTERM);
    QTest::newRow("server dies (SIGKILL)") << int(SIGKILL);
}

// Catches a player that hangs or stays busy when its server goes away mid-effect, one that
// goes on playing into a device that SDL gave up, and one that is silent for good after an
// open failed while no server was there.
void TestSoundServer::serverThatGoesAwayIsFoundAgain()
{
    QFETCH(int, signal);

    PlaySoundRes(WinSound);
    QVERIFY(m_player.IsPlaying());
    QTRY_VERIFY(SoundingSpan(m_pulse.Recording(), 0, m_pulse.RecordedSamples()).first >= 0);
    QVERIFY(m_pulse.End(signal));

    // The effect runs out though no one hears it, and requests go on, silent.
    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsPlaying(), HeardTimeoutMs);
    for (int i = 0; i < 3; ++i) {
        PlaySoundRes(FlipSound);
        QTest::qWait(RequestEveryMs);
    }
    QVERIFY2(!m_player.IsOpen(), "the player still holds the device of a server that went away");

    QVERIFY2(m_pulse.Start(), qPrintable(m_pulse.Error()));
    QVERIFY2(m_pulse.StartRecording(), qPrintable(m_pulse.Error()));
    const QDeadlineTimer deadline(FoundAgainTimeoutMs);
    bool heard = false;
    while (!heard && !deadline.hasExpired()) {
        const qsizetype from = m_pulse.RecordedSamples();
        PlaySoundRes(FlipSound);
        heard = waitToHear(FlipSound, from, RequestEveryMs).start >= 0;
    }
    QVERIFY2(heard, "the new server never heard an effect");
}

QTEST_GUILESS_MAIN(TestSoundServer)
#include "tst_sound_server.moc"
