// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound module seen from outside the process: without usable audio, on a signal, and at
// the end of the program. Each case runs in a child process: this test binary again, in the
// role named by TST_SOUND_CHILD, or the built program itself.

#include "app/form1.h"
#include "platform/program.h"
#include "sound/sdl_player.h"
#include "sound/sound.h"
#include "support/board.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <SDL.h>

#include <csignal>
#include <cstdio>

namespace
{
constexpr int ChildTimeoutMs = 20000; // what counts as a hang
constexpr int AliveForMs = 1000;

// Child: with whatever audio the environment gives, plays every effect directly and through
// a turn of the game, then reports whether anything played and how the board stands.
int playEverything()
{
    Form1 form;
    form.show();
    bool played = false;
    for (int effect = 1; effect <= 4; ++effect) {
        PlaySoundRes(effect);
        played = played || SdlPlayer::instance().IsPlaying();
        StopSound();
    }
    Board::Press(form, 0);
    played = played || SdlPlayer::instance().IsPlaying();
    std::printf("played %d\nface up %d\n", played ? 1 : 0, Board::CountFaceUp(form));
    return 0;
}

// Child: plays the win effect and waits in the event loop for the parent's signal.
int playAndWait()
{
    PlaySoundRes(WinSound);
    std::printf("%s\n", SdlPlayer::instance().IsPlaying() ? "playing" : "silent");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Child: ends the program the way the window's unload does while an effect plays, and says
// whether SDL's audio was still up once the program's end functions had run.
int endWhilePlaying()
{
    // Registered before the player's own, so it runs after it.
    AtProgramEnd([] { std::printf("%s\n", SDL_WasInit(SDL_INIT_AUDIO) ? "audio open" : "audio closed"); });
    PlaySoundRes(WinSound);
    std::printf("%s\n", SdlPlayer::instance().IsPlaying() ? "playing" : "silent");
    StopSound();
    EndProgram();
}

int runChild(const QByteArray &role)
{
    if (role == "play-everything")
        return playEverything();
    if (role == "play-and-wait")
        return playAndWait();
    if (role == "end-while-playing")
        return endWhilePlaying();
    return 2;
}

QStringList lines(const QByteArray &output)
{
    return QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class TestSoundLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void withoutUsableAudioPlaysNothingAndGoesOn_data();
    void withoutUsableAudioPlaysNothingAndGoesOn();
    void programStartsAndStaysAliveWithoutAudioDriver();
    void signalEndsTheProgramWhileAnEffectPlays_data();
    void signalEndsTheProgramWhileAnEffectPlays();
    void programEndClosesAudio();

private:
    // Our environment, less what a desktop session would have and a test run may lack.
    QProcessEnvironment childEnvironment() const;
    // This binary as a child in the given role, with the given variables on top of ours.
    void startChild(QProcess &process, const QByteArray &role, const QStringList &variables);

    QTemporaryDir m_dir;
};

void TestSoundLifecycle::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QProcessEnvironment TestSoundLifecycle::childEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without it Qt says so on stderr, which would hide what the sound module says.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    return environment;
}

void TestSoundLifecycle::startChild(QProcess &process, const QByteArray &role, const QStringList &variables)
{
    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("TST_SOUND_CHILD"), QString::fromLatin1(role));
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
}

void TestSoundLifecycle::withoutUsableAudioPlaysNothingAndGoesOn_data()
{
    QFile emptyConfig(m_dir.filePath(QStringLiteral("no-devices.conf")));
    QVERIFY(emptyConfig.open(QIODevice::WriteOnly));
    emptyConfig.close();

    QTest::addColumn<QStringList>("variables");
    QTest::newRow("no such driver") << QStringList { QStringLiteral("SDL_AUDIODRIVER=nonexistent") };
    QTest::newRow("device cannot be opened") << QStringList { QStringLiteral("SDL_AUDIODRIVER=disk"),
        QStringLiteral("SDL_DISKAUDIOFILE=") + m_dir.filePath(QStringLiteral("missing/device.raw")) };
    // ALSA on a machine without a sound card: the library has its own say on stderr.
    QTest::newRow("ALSA finds no device") << QStringList { QStringLiteral("SDL_AUDIODRIVER=alsa"),
        QStringLiteral("ALSA_CONFIG_PATH=") + emptyConfig.fileName() };
}

// Catches a crash, hang or stopped game where SDL cannot open audio, and more than one line on stderr.
void TestSoundLifecycle::withoutUsableAudioPlaysNothingAndGoesOn()
{
    QFETCH(QStringList, variables);

    QProcess child;
    startChild(child, "play-everything", variables);
    QVERIFY(child.waitForFinished(ChildTimeoutMs));
    const QStringList errors = lines(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(errors.size() <= 1, qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(lines(child.readAllStandardOutput()), QStringList({ "played 0", "face up 1" }));
}

// Catches a program that dies, hangs or chatters without an audio driver, or ignores SIGTERM.
void TestSoundLifecycle::programStartsAndStaysAliveWithoutAudioDriver()
{
    QProcess program;
    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("nonexistent"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PARVEX_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QTest::qWait(AliveForMs);
    QCOMPARE(program.state(), QProcess::Running);

    program.terminate();
    QVERIFY(program.waitForFinished(ChildTimeoutMs));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), SIGTERM);
    const QStringList errors = lines(program.readAllStandardError());
    QVERIFY2(errors.size() <= 1, qPrintable(errors.join(QLatin1Char('\n'))));
}

void TestSoundLifecycle::signalEndsTheProgramWhileAnEffectPlays_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// Catches SDL started without SDL_HINT_NO_SIGNAL_HANDLERS, which keeps SIGTERM and SIGINT for itself.
void TestSoundLifecycle::signalEndsTheProgramWhileAnEffectPlays()
{
    QFETCH(int, signal);

    QProcess child;
    startChild(child, "play-and-wait", { QStringLiteral("SDL_AUDIODRIVER=dummy") });
    QVERIFY(child.waitForReadyRead(ChildTimeoutMs));
    QCOMPARE(child.readLine().trimmed(), QByteArray("playing"));

    ::kill(pid_t(child.processId()), signal);
    QVERIFY(child.waitForFinished(ChildTimeoutMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), signal);
}

// Catches an end of the program that leaves SDL's audio and the device open behind it.
void TestSoundLifecycle::programEndClosesAudio()
{
    QProcess child;
    startChild(child, "end-while-playing", { QStringLiteral("SDL_AUDIODRIVER=dummy") });
    QVERIFY(child.waitForFinished(ChildTimeoutMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(lines(child.readAllStandardOutput()), QStringList({ "playing", "audio closed" }));
}

int main(int argc, char *argv[])
{
    const QByteArray role = qgetenv("TST_SOUND_CHILD");
    QApplication app(argc, argv);
    if (!role.isEmpty())
        return runChild(role);
    TestSoundLifecycle test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sound_lifecycle.moc"
