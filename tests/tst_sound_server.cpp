// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound module on a sound server, as on a desktop: a server of the test's own (PulseAudio,
// or PipeWire with SDL's PulseAudio or PipeWire driver, as PARVEX_TEST_SOUND_SERVER and
// PARVEX_TEST_SDL_AUDIO say), whose sink is recorded, so that a test hears what reached the
// server sample for sample. The player times its silences on a FakeClock: the test says how
// much time passes between requests. The cases on the program's end run in a child process,
// this test binary again in the role named by TST_SOUND_CHILD.

#include "support/fake_clock.h"
#include "support/sound_samples.h"
#include "support/sound_server.h"

#include "platform/program.h"
#include "sound/sdl_player.h"
#include "sound/sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace SoundSamples;

namespace
{
constexpr int HeardTimeoutMs = 5000; // of real time, from a request to its effect's end in the recording
// Of the player's time between two requests: about a flip and a short look between reveals.
constexpr int RequestEveryMs = 700;
constexpr int FoundAgainTimeoutMs = 30000; // of real time, for a player that tries the server again
constexpr int ChildTimeoutMs = 20000; // what counts as a hang

// Child: plays the win effect, says so, waits for a line on its standard input (the parent
// ends the server meanwhile), makes as many more requests as the line says, and ends the
// program as the window's unload does: it stops the sound and exits at once.
int playThenExit()
{
    PlaySoundRes(WinSound);
    std::printf("%s\n", SdlPlayer::instance().IsPlaying() ? "playing" : "silent");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const int requests = std::atoi(line.c_str());
    for (int i = 0; i < requests; ++i)
        PlaySoundRes(FlipSound);
    StopSound();
    EndProgram();
}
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
    void streamCarriesTheProgramsName();
    void serverThatGoesAwayIsFoundAgain_data();
    void serverThatGoesAwayIsFoundAgain();
    void exitWhileTheServerIsGoneIsImmediateAndClean_data();
    void exitWhileTheServerIsGoneIsImmediateAndClean();

private:
    // Effect n in the recording at or after from, once it is there whole.
    Heard waitToHear(int effect, qsizetype from, int timeoutMs = HeardTimeoutMs);
    // What the recording holds from the first sound at or after from on, against effect n.
    QString describe(int effect, qsizetype from) const;

    FakeClock m_clock;
    SdlPlayer &m_player = SdlPlayer::instance();
    std::unique_ptr<SoundServer> m_server = SoundServer::FromEnvironment();
};

void TestSoundServer::initTestCase()
{
    qInfo("on %s", qPrintable(m_server->Name()));
    m_server->UseForThisProcess();
}

void TestSoundServer::init()
{
    if (!m_server->IsRunning())
        QVERIFY2(m_server->Start(), qPrintable(m_server->Error()));
    QVERIFY2(m_server->StartRecording(), qPrintable(m_server->Error()));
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
        const Heard heard
            = FindAllowingGaps(m_server->Recording(), effect, from, m_server->DropsLateSamples());
        if (heard.start >= 0)
            return heard;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return {};
}

QString TestSoundServer::describe(int effect, qsizetype from) const
{
    const std::vector<int> recording = m_server->Recording();
    const qsizetype first = SoundingSpan(recording, from, qsizetype(recording.size())).first;
    if (first < 0)
        return QStringLiteral("the effect did not reach the server: nothing sounded");
    const qsizetype start = first - Lead(effect);
    const qsizetype matched = MatchingPrefix(recording, effect, start);
    QStringList heard, expected;
    const std::vector<int> samples = AsSigned16(effect);
    for (qsizetype k = matched; k < matched + 12; ++k) {
        if (start + k < qsizetype(recording.size()))
            heard.append(QString::number(recording[std::size_t(start + k)]));
        if (k < qsizetype(samples.size()))
            expected.append(QString::number(samples[std::size_t(k)]));
    }
    return QStringLiteral("the effect did not reach the server sample for sample: its first %1 of %2 samples "
                          "did, then came %3 in place of %4")
        .arg(matched)
        .arg(samples.size())
        .arg(heard.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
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

    const qsizetype from = m_server->RecordedSamples();
    PlaySoundRes(effect);
    const Heard heard = waitToHear(effect, from);
    QVERIFY2(heard.start >= 0, qPrintable(describe(effect, from)));
    if (heard.dropped > 0)
        qInfo("the server played %lld samples of it as silence, late", static_cast<long long>(heard.dropped));
    QTRY_VERIFY(!m_player.IsPlaying());
    QTest::qWait(200); // what the server still held
    const std::vector<int> all = m_server->Recording();
    QCOMPARE(SoundingSpan(all, heard.end, all.size()).first, qsizetype(-1));
}

// Catches a stream that a desktop's sound settings list under a name other than the
// program's ("SDL Application" on SDL's PipeWire driver), or without the role of a game.
void TestSoundServer::streamCarriesTheProgramsName()
{
    PlaySoundRes(WinSound);
    QVERIFY(m_player.IsPlaying());
    std::vector<QMap<QString, QString>> streams;
    QTRY_VERIFY((streams = m_server->PlaybackStreamProperties()).size() == 1);
    const QMap<QString, QString> &stream = streams.front();
    QCOMPARE(stream.value(QStringLiteral("application.name")), QStringLiteral("Parvex"));
    QCOMPARE(stream.value(QStringLiteral("media.role")).toLower(), QStringLiteral("game"));
}

void TestSoundServer::serverThatGoesAwayIsFoundAgain_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("server ends (SIGTERM)") << int(SIGTERM);
    QTest::newRow("server dies (SIGKILL)") << int(SIGKILL);
}

// Catches a player that hangs or stays busy when its server goes away mid-effect, one that
// goes on playing into a device that SDL gave up or that no longer asks for sound, and one
// that is silent for good after an open failed while no server was there.
void TestSoundServer::serverThatGoesAwayIsFoundAgain()
{
    QFETCH(int, signal);

    PlaySoundRes(WinSound);
    QVERIFY(m_player.IsPlaying());
    QTRY_VERIFY(SoundingSpan(m_server->Recording(), 0, m_server->RecordedSamples()).first >= 0);
    QVERIFY(m_server->End(signal));

    // The effect runs out though no one hears it, and requests go on, silent.
    m_clock.Advance(RequestEveryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_player.IsPlaying(), HeardTimeoutMs);
    for (int i = 0; i < 3; ++i) {
        PlaySoundRes(FlipSound);
        QTest::qWait(50);
        m_clock.Advance(RequestEveryMs);
    }
    QVERIFY2(!m_player.IsOpen(), "the player still holds the device of a server that went away");

    QVERIFY2(m_server->Start(), qPrintable(m_server->Error()));
    QVERIFY2(m_server->StartRecording(), qPrintable(m_server->Error()));
    const QDeadlineTimer deadline(FoundAgainTimeoutMs);
    bool heard = false;
    while (!heard && !deadline.hasExpired()) {
        const qsizetype from = m_server->RecordedSamples();
        m_clock.Advance(RequestEveryMs);
        PlaySoundRes(FlipSound);
        heard = waitToHear(FlipSound, from, RequestEveryMs).start >= 0;
    }
    QVERIFY2(heard, "the new server never heard an effect");
}

void TestSoundServer::exitWhileTheServerIsGoneIsImmediateAndClean_data()
{
    QTest::addColumn<int>("requests");
    QTest::newRow("exit with the device still open") << 0;
    QTest::newRow("exit after a request found no server") << 1;
}

// Catches a program that hangs, crashes or chatters when it ends while its server is gone:
// closing a device whose server went away (SDL's PipeWire driver waits on its own thread).
void TestSoundServer::exitWhileTheServerIsGoneIsImmediateAndClean()
{
    QFETCH(int, requests);

    QProcess child;
    QProcessEnvironment environment = m_server->ClientEnvironment(QProcessEnvironment::systemEnvironment());
    environment.insert(QStringLiteral("TST_SOUND_CHILD"), QStringLiteral("play-then-exit"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForReadyRead(ChildTimeoutMs));
    QCOMPARE(child.readLine().trimmed(), QByteArray("playing"));
    QTRY_VERIFY(SoundingSpan(m_server->Recording(), 0, m_server->RecordedSamples()).first >= 0);
    QVERIFY(m_server->End(SIGKILL));
    // The child's own clock is the real one: let a request find the output stopped.
    QTest::qWait(RequestEveryMs);

    QElapsedTimer exit;
    exit.start();
    child.write(QByteArray::number(requests) + '\n');
    QVERIFY2(child.waitForFinished(ChildTimeoutMs), "the program hangs at its end");
    qInfo("ended %lld ms after it was asked to", static_cast<long long>(exit.elapsed()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList errors
        = QString::fromLocal8Bit(child.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(errors.size() <= requests, qPrintable(errors.join(QLatin1Char('\n'))));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qgetenv("TST_SOUND_CHILD") == "play-then-exit")
        return playThenExit();
    TestSoundServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound_server.moc"
