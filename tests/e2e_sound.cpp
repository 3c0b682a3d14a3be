// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The built program heard the way a desktop plays it: in an X server of the test's own, with
// real pointer presses at a human pace, playing through a PulseAudio server of the test's own
// whose sink is recorded, so that the test finds every effect the server got in the recording,
// sample for sample. Takes minutes of real time. The program's path is the first argument.

#include "sound/sound.h"
#include "support/desktop.h"
#include "support/program_run.h"
#include "support/pulse_session.h"
#include "support/screen_game.h"
#include "support/sound_samples.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <vector>

using namespace SoundSamples;

namespace
{
QString programPath;

constexpr int TitleTimeoutMs = 10000;
constexpr int HeardTimeoutMs = 10000; // from the last press to its effect's end in the recording
constexpr int EndTimeoutMs = 10000;
const QPoint ExitLabelAt(16 + 8, 376 + 6); // inside "Exit"

// A human pace: between the moment the board takes input again and the next press, a look of
// 0.2 to 1.5 s, and now and then a longer one, still short of the silence that parks the
// device once the rest of the flip after its effect is added.
constexpr int ShortestLookMs = 200;
constexpr int LongestLookMs = 1500;
constexpr int LongLookMs = 3000;
constexpr int LongLookEveryPresses = 17;
constexpr quint32 Seed = 11; // of the looks; the deal is the program's own

// What the game asked of the sound module, in order, to be found in the recording.
QString asText(const std::vector<int> &effects)
{
    QStringList words;
    for (int effect : effects)
        words.append(QString::number(effect));
    return words.join(QLatin1Char(' '));
}

QStringList lines(const QByteArray &output)
{
    return QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class TestE2eSound : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void wholeGameAtAHumanPaceIsHeardToItsWin();
    void serverLostMidFlipLeavesTheGameSilentUntilAnotherComes();

private:
    bool startProgram();
    void look(); // a player's pause before a press
    // The effects among 1, 2 and 4 in the recording, once effect is the last of them.
    std::vector<Heard> waitUntilLastHeardIs(int effect);

    Desktop m_x; // as registered, a bare X server
    PulseSession m_pulse;
    QTemporaryDir m_runtime;
    ProgramRun m_program { m_x, QProcess::SeparateChannels }; // its errors read by the test
    Desktop::WindowId m_window = 0;
    QRandomGenerator m_looks { Seed };
    int m_presses = 0;
};

void TestE2eSound::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_sound <path of parvex> [QtTest options]");
    QVERIFY(m_runtime.isValid());
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
}

void TestE2eSound::init()
{
    QVERIFY2(m_pulse.Start(), qPrintable(m_pulse.Error()));
    QVERIFY2(m_pulse.StartRecording(), qPrintable(m_pulse.Error()));
}

void TestE2eSound::cleanup()
{
    m_program.End();
    m_pulse.End(SIGTERM);
}

bool TestE2eSound::startProgram()
{
    QProcessEnvironment environment = m_pulse.ClientEnvironment(QProcessEnvironment());
    // Without it Qt says so on stderr, which would hide what the program says about sound.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (!m_program.Start(programPath, {}, environment))
        return false;
    m_window = m_program.Window();
    return true;
}

void TestE2eSound::look()
{
    ++m_presses;
    const bool longLook = m_presses % LongLookEveryPresses == 0;
    QThread::msleep(
        longLook ? LongLookMs : ShortestLookMs + m_looks.bounded(LongestLookMs - ShortestLookMs + 1));
}

std::vector<Heard> TestE2eSound::waitUntilLastHeardIs(int effect)
{
    const QDeadlineTimer deadline(HeardTimeoutMs);
    std::vector<Heard> heard;
    do {
        QThread::msleep(200);
        heard = EffectsIn(m_pulse.Recording(), { FlipSound, FlipBackSound, WinSound });
    } while ((heard.empty() || heard.back().effect != effect) && !deadline.hasExpired());
    return heard;
}

// Catches a win that passes silently (effect 1 of the last reveal still playing when the win
// asks for effect 4), effects that the sound server gets in part, changed or not at all, and
// a device that is parked and opened again during a game played at a human pace.
void TestE2eSound::wholeGameAtAHumanPaceIsHeardToItsWin()
{
    QVERIFY2(startProgram(), "the program showed no window");
    ScreenGame game(m_x, m_window);
    QString why;
    QVERIFY2(game.WaitForDeal(&why), qPrintable(why));

    std::vector<int> asked; // what the rules ask for: effect 1 at each reveal, 2 at each mismatch
    int mismatches = 0;
    const ScreenGame::Pace pace { [this] { look(); }, [&asked](int) { asked.push_back(FlipSound); } };
    while (!game.Won()) {
        const ScreenGame::Turn turn = game.PlayTurn(pace, &why);
        QVERIFY2(turn != ScreenGame::Turn::Failed, qPrintable(why));
        if (turn == ScreenGame::Turn::Mismatch) {
            asked.push_back(FlipBackSound);
            ++mismatches;
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        m_x.Title(m_window), QStringLiteral("You clicked %1 times").arg(game.Presses()), TitleTimeoutMs);
    asked.push_back(WinSound);
    QVERIFY2(mismatches >= 3, "the game had too few mismatches to show their effect");

    const std::vector<Heard> heard = waitUntilLastHeardIs(WinSound);
    // Still within the silence that parks it: the device the program opened at its first
    // effect, the first stream this server ever had, and no other.
    const std::vector<int> streams = m_pulse.PlaybackStreams();

    std::vector<int> effects;
    qsizetype inserted = 0;
    for (const Heard &h : heard) {
        effects.push_back(h.effect);
        inserted += h.inserted;
    }
    qInfo("%d presses, %d mismatches; %lld samples of silence in the effects where the program was late",
        game.Presses(), mismatches, static_cast<long long>(inserted));
    QCOMPARE(asText(effects), asText(asked));
    QVERIFY2(!streams.empty(), "no stream of the program on the server after the win");
    QVERIFY2(streams == std::vector<int>({ 0 }),
        qPrintable(QStringLiteral("the program's stream is number %1: it opened the device %2 times")
                       .arg(streams.back())
                       .arg(streams.back() + 1)));

    QVERIFY(m_x.Click(m_window, ExitLabelAt));
    QVERIFY2(m_program.waitForFinished(EndTimeoutMs), "still running after Exit");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
    const QStringList errors = lines(m_program.readAllStandardError());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

// Catches a program that hangs, crashes or stops taking presses when its sound server ends
// during a flip, that says more than one line about it, and one whose sound does not come back
// once another server is there.
void TestE2eSound::serverLostMidFlipLeavesTheGameSilentUntilAnotherComes()
{
    QVERIFY2(startProgram(), "the program showed no window");
    ScreenGame game(m_x, m_window);
    QString why;
    QVERIFY2(game.WaitForDeal(&why), qPrintable(why));
    const ScreenGame::Pace pace { [this] { look(); }, {} };

    const ScreenGame::Turn first = game.PlayTurn(pace, &why);
    QVERIFY2(first != ScreenGame::Turn::Failed, qPrintable(why));
    const int last = first == ScreenGame::Turn::Mismatch ? FlipBackSound : FlipSound;
    const std::vector<Heard> before = waitUntilLastHeardIs(last);
    QVERIFY2(!before.empty() && before.back().effect == last, "no sound before the server went away");

    bool ended = false;
    const ScreenGame::Pace endingMidFlip { [this] { look(); },
        [&](int index) {
            if (ended)
                return;
            const QDeadlineTimer deadline(TitleTimeoutMs);
            while (!deadline.hasExpired()) {
                const std::optional<ScreenTile> now = ScreenTile::Grab(m_x, m_window, index);
                if (now && !now->IsResting())
                    break;
            }
            ended = m_pulse.End(SIGKILL);
        } };
    QVERIFY2(game.PlayTurn(endingMidFlip, &why) != ScreenGame::Turn::Failed, qPrintable(why));
    QVERIFY2(ended, "the server did not end during the flip");

    // The game plays on, silent, long enough for the program to find no server more than once.
    for (int turn = 0; turn < 3; ++turn)
        QVERIFY2(game.PlayTurn(pace, &why) != ScreenGame::Turn::Failed, qPrintable(why));
    QCOMPARE(m_program.state(), QProcess::Running);

    QVERIFY2(m_pulse.Start(), qPrintable(m_pulse.Error()));
    QVERIFY2(m_pulse.StartRecording(), qPrintable(m_pulse.Error()));
    bool heardAgain = false;
    while (!heardAgain && !game.Won()) {
        QVERIFY2(game.PlayTurn(pace, &why) != ScreenGame::Turn::Failed, qPrintable(why));
        const std::vector<Heard> heard
            = EffectsIn(m_pulse.Recording(), { FlipSound, FlipBackSound, WinSound });
        heardAgain = !heard.empty() && heard.front().effect != 0;
    }
    QVERIFY2(heardAgain, "no sound on the new server before the game ended");

    QVERIFY(m_x.Click(m_window, ExitLabelAt));
    QVERIFY2(m_program.waitForFinished(EndTimeoutMs), "still running after Exit");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
    const QStringList errors = lines(m_program.readAllStandardError());
    QVERIFY2(errors.size() <= 1, qPrintable(errors.join(QLatin1Char('\n'))));
    if (!errors.isEmpty())
        qInfo("the program said: %s", qPrintable(errors.first()));
}

PARVEX_PROGRAM_TEST_MAIN(TestE2eSound, programPath)

#include "e2e_sound.moc"
