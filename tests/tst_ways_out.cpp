// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Every way out of the built program, and the faults it must live through, each on the real
// program on a desktop of the test's own (a bare X server, a window manager or a Wayland
// compositor: PARVEX_TEST_DESKTOP, see support/desktop.h), with real pointer input through the XTEST
// extension. The program's path is the first argument.

#include "support/desktop.h"
#include "support/program_run.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace
{
QString programPath;

constexpr int StepTimeoutMs = 10000; // a flip, a title change
constexpr int RetryMs = 2500; // longer than a flip, the mismatch pause and a flip back (0.8 + 0.5 + 0.8 s)
constexpr int AtOnceMs = 5000; // "ends at once", generously: the test asserts no finer timing

// The window's layout, in pixels of its client area.
constexpr int TileSide = 50;
constexpr QPoint ExitAt { 20, 382 }; // on "Exit"
constexpr QPoint IconAt { 328, 372 }; // on the icon

// Colours as Xvfb's 24-bit TrueColor visual holds them, 0xRRGGBB.
constexpr quint32 PureBlue = 0x0000FF; // face-down fill, face-up rim and number
constexpr quint32 DarkBlue = 0x0000C0; // face-down rim, face-up fill
constexpr quint32 Black = 0x000000;

constexpr QPoint TileOrigin(int index)
{
    return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) };
}
constexpr QPoint RimLeft { 0, 24 }; // a tile's leftmost rim pixel, black while it flips
constexpr QPoint UpperFill { 25, 6 }; // inside the disk, above any number

enum class Way { Exit, Close, Terminate };
enum class Moment { Idle, MidFlip, MidPause };

// A program started by the test, and its window once it shows one.
struct Program {
    explicit Program(Desktop &desktop)
        : process(std::make_unique<ProgramRun>(desktop, QProcess::SeparateChannels))
    {
    }
    std::unique_ptr<ProgramRun> process; // its errors read by the test
    Desktop::WindowId window = 0;
    bool shown = false; // the window came up with the board on it

    QString errors() { return QString::fromLocal8Bit(process->readAllStandardError()); }
};
} // namespace

class TestWaysOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void endsAtOnceWhicheverWayOut_data();
    void endsAtOnceWhicheverWayOut();
    void playsOnWithoutSound_data();
    void playsOnWithoutSound();
    void ignoresItsCommandLine_data();
    void ignoresItsCommandLine();
    void twoCopiesPlaySideBySide();

private:
    Program &start(const QStringList &arguments = {}, const QList<QPair<QString, QString>> &environment = {});
    void stopAll();

    quint32 pixel(const Program &program, QPoint at) const;
    QString title(const Program &program) const;
    void click(const Program &program, QPoint at) const;
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = StepTimeoutMs);

    bool tileMidFlip(const Program &program, int index);
    bool tileShowsNumber(const Program &program, int index);
    QImage tileInside(const Program &program, int index);
    bool playTurn(const Program &program, int index, QString *why);
    bool turnFaceUp(const Program &program, int index);
    bool reachMidFlip(const Program &program, QString *why);
    bool reachMismatchPause(const Program &program, QString *why);

    Desktop m_x;
    std::vector<std::unique_ptr<Program>> m_programs;
};

void TestWaysOut::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: tst_ways_out <path of parvex> [QtTest options]");
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
    qInfo("desktop: %s", qPrintable(m_x.Name()));
}

void TestWaysOut::cleanup()
{
    stopAll();
}

void TestWaysOut::cleanupTestCase()
{
    stopAll();
}

void TestWaysOut::stopAll()
{
    for (const auto &program : m_programs)
        program->process->End();
    m_programs.clear();
}

// Starts the program and waits until it shows the dealt board; `shown` tells whether it did.
Program &TestWaysOut::start(const QStringList &arguments, const QList<QPair<QString, QString>> &environment)
{
    Program &program = *m_programs.emplace_back(std::make_unique<Program>(m_x));
    QProcessEnvironment env;
    for (const auto &[name, value] : environment)
        env.insert(name, value);
    if (!program.process->Start(programPath, arguments, env))
        return program;
    program.window = program.process->Window();
    program.shown = waitFor(
        [&] { return pixel(program, TileOrigin(0) + UpperFill) == PureBlue; }, ProgramRun::StartTimeoutMs);
    return program;
}

quint32 TestWaysOut::pixel(const Program &program, QPoint at) const
{
    return m_x.Pixel(program.window, at);
}

QString TestWaysOut::title(const Program &program) const
{
    return m_x.Title(program.window);
}

// A real left click: the pointer moves there, the button goes down and up.
void TestWaysOut::click(const Program &program, QPoint at) const
{
    m_x.Click(program.window, at);
}

bool TestWaysOut::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(500);
        QCoreApplication::processEvents(); // lets QProcess notice a program that died
    }
    return true;
}

// Between the first and the last frame of a flip the disk is narrower than the tile.
bool TestWaysOut::tileMidFlip(const Program &program, int index)
{
    return pixel(program, TileOrigin(index) + RimLeft) == Black
        && pixel(program, TileOrigin(index) + QPoint(TileSide / 2, TileSide / 2)) != Black;
}

QImage TestWaysOut::tileInside(const Program &program, int index)
{
    return m_x.Grab(program.window, QRect(TileOrigin(index) + QPoint(10, 10), QSize(30, 30)));
}

// Face up, the flip over, and a number drawn in the disk.
bool TestWaysOut::tileShowsNumber(const Program &program, int index)
{
    if (pixel(program, TileOrigin(index) + RimLeft) != PureBlue)
        return false;
    const QImage inside = tileInside(program, index);
    for (int y = 0; y < inside.height(); ++y) {
        for (int x = 0; x < inside.width(); ++x) {
            if ((inside.pixel(x, y) & 0xFFFFFF) == PureBlue)
                return true;
        }
    }
    return false;
}

// Turns a tile with a real click and checks that the program counted it. A click on the icon
// that comes while the turn still plays out shows the count without it: it is repeated.
bool TestWaysOut::playTurn(const Program &program, int index, QString *why)
{
    if (!turnFaceUp(program, index)) {
        *why = QStringLiteral("tile %1 did not turn face up").arg(index);
        return false;
    }
    const QDeadlineTimer deadline(StepTimeoutMs);
    while (!deadline.hasExpired()) {
        click(program, IconAt);
        if (waitFor([&] { return title(program) == QStringLiteral("You clicked 1 times"); }, RetryMs))
            return true;
    }
    *why = QStringLiteral("the icon showed '%1' after one tile").arg(title(program));
    return false;
}

// Clicks a tile until it shows its number. A click that lands while another flip or the
// mismatch pause still runs finds the tile locked, so it is repeated.
bool TestWaysOut::turnFaceUp(const Program &program, int index)
{
    const QDeadlineTimer deadline(StepTimeoutMs);
    while (!deadline.hasExpired()) {
        click(program, TileOrigin(index) + UpperFill);
        if (waitFor([&] { return tileShowsNumber(program, index); }, RetryMs))
            return true;
    }
    return false;
}

// Reveals a tile and returns while it is seen in the middle of its flip.
bool TestWaysOut::reachMidFlip(const Program &program, QString *why)
{
    // A test held up for the whole flip (some 0.8 s) sees only its end: then the next tile.
    for (int index = 0; index < 36; ++index) {
        click(program, TileOrigin(index) + UpperFill);
        if (waitFor([&] { return tileMidFlip(program, index) || tileShowsNumber(program, index); }, RetryMs)
            && tileMidFlip(program, index))
            return true;
        QThread::msleep(RetryMs); // past a mismatch pause and flip back that the miss may have started
    }
    *why = QStringLiteral("no tile was ever seen in the middle of its flip");
    return false;
}

// Turns pairs until two numbers differ and returns inside the half second they stay up.
bool TestWaysOut::reachMismatchPause(const Program &program, QString *why)
{
    for (int first = 0; first + 1 < 36; first += 2) {
        const int second = first + 1;
        if (!turnFaceUp(program, first) || !turnFaceUp(program, second)) {
            *why = QStringLiteral("tile %1 or %2 did not turn face up").arg(first).arg(second);
            return false;
        }
        // The same number draws the same picture: a pair that matches stays up, try the next.
        // A test held up past the pause finds the pair turning back: try the next as well.
        const bool differ = tileInside(program, first) != tileInside(program, second);
        if (differ && tileShowsNumber(program, first) && tileShowsNumber(program, second))
            return true;
    }
    *why = QStringLiteral("no mismatched pair was seen in its pause");
    return false;
}

void TestWaysOut::endsAtOnceWhicheverWayOut_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<Moment>("moment");
    const std::pair<Way, const char *> ways[]
        = { { Way::Exit, "Exit" }, { Way::Close, "title-bar close" }, { Way::Terminate, "SIGTERM" } };
    const std::pair<Moment, const char *> moments[] = { { Moment::Idle, "between turns" },
        { Moment::MidFlip, "mid-flip" }, { Moment::MidPause, "mismatch pause" } };
    for (const auto &[way, wayName] : ways) {
        for (const auto &[moment, momentName] : moments)
            QTest::addRow("%s, %s", wayName, momentName) << way << moment;
    }
}

// Catches a way out that leaves the process running, ends with a failure status, or crashes
// on the way (in a sanitizer build also: a memory error, undefined behaviour or a leak).
void TestWaysOut::endsAtOnceWhicheverWayOut()
{
    QFETCH(Way, way);
    QFETCH(Moment, moment);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The disk driver writes what plays, in real time, to a file: it grows while the device is open.
    const QString soundFile = dir.filePath(QStringLiteral("sound.raw"));
    Program &program = start({},
        { { QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk") },
            { QStringLiteral("SDL_DISKAUDIOFILE"), soundFile } });
    QVERIFY2(program.shown, qPrintable(QStringLiteral("no board; ") + program.errors()));

    QString why;
    if (moment == Moment::MidFlip) {
        QVERIFY2(reachMidFlip(program, &why), qPrintable(why));
    } else if (moment == Moment::MidPause) {
        QVERIFY2(reachMismatchPause(program, &why), qPrintable(why));
    }

    QElapsedTimer timer;
    timer.start();
    switch (way) {
    case Way::Exit:
        click(program, ExitAt);
        break;
    case Way::Close:
        m_x.CloseFromTitleBar(program.window);
        break;
    case Way::Terminate:
        ::kill(pid_t(program.process->processId()), SIGTERM);
        break;
    }
    QVERIFY2(program.process->waitForFinished(AtOnceMs), "still running after the way out");
    const qint64 tookMs = timer.elapsed();
    const QString errors = program.errors();
    QVERIFY2(
        !errors.contains(QStringLiteral("Sanitizer")) && !errors.contains(QStringLiteral("runtime error")),
        qPrintable(errors));
    if (way == Way::Terminate) {
        QCOMPARE(program.process->exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.process->exitCode(), SIGTERM);
    } else {
        QVERIFY2(program.process->exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QCOMPARE(program.process->exitCode(), 0);
    }

    // The way out came while the audio device was open for an effect (the disk driver makes
    // its file when the device opens); the device goes with the process.
    if (moment != Moment::Idle)
        QVERIFY2(QFileInfo::exists(soundFile), "no sound had been started");
    qInfo("ended %lld ms after the way out", tookMs);
}

void TestWaysOut::playsOnWithoutSound_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("device");
    // No such audio back end: SDL's audio does not start at all.
    QTest::newRow("no audio driver") << "nonexistent" << QString();
    // The back end starts but its device cannot be opened.
    QTest::newRow("device cannot open") << "disk"
                                        << "/nonexistent/directory/sound.raw";
    QTest::newRow("no sound card") << "alsa"
                                   << "parvex_no_such_card";
}

// Catches a program that crashes, hangs or stops taking input when it has no sound, or that
// complains about it more than once.
void TestWaysOut::playsOnWithoutSound()
{
    QFETCH(QString, driver);
    QFETCH(QString, device);
    Program &program = start({},
        { { QStringLiteral("SDL_AUDIODRIVER"), driver }, { QStringLiteral("SDL_DISKAUDIOFILE"), device },
            { QStringLiteral("AUDIODEV"), device } });
    QVERIFY2(program.shown, qPrintable(QStringLiteral("no board; ") + program.errors()));
    QString why;
    QVERIFY2(playTurn(program, 0, &why), qPrintable(why));
    // A second effect asks for the device again.
    QVERIFY(turnFaceUp(program, 1));
    click(program, ExitAt);
    QVERIFY2(program.process->waitForFinished(AtOnceMs), "still running after Exit");
    const QString errors = program.errors();
    QVERIFY2(program.process->exitStatus() == QProcess::NormalExit, qPrintable(errors));
    QCOMPARE(program.process->exitCode(), 0);
    QCOMPARE(errors.count(QStringLiteral("parvex: no sound:")), 1);
}

void TestWaysOut::ignoresItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("words and dashes") << QStringList { "--help", "-v", "new", "--", "-", "a b c" };
    QTest::newRow("empty and odd bytes") << QStringList { "", "%s%s%n", QString::fromLatin1("\xff\xfe") };
    // Options that Qt itself would act on: a wrong platform or display aborts it, others
    // change the title or the look.
    QTest::newRow("Qt's own options") << QStringList { "-platform", "nosuch", "-display", "nosuchhost:9",
        "-qwindowtitle", "Wrong", "-reverse", "-stylesheet", "/nonexistent.qss", "-style", "nosuch" };
}

// Catches a program that takes options from its command line, or dies of them.
void TestWaysOut::ignoresItsCommandLine()
{
    QFETCH(QStringList, arguments);
    Program &program = start(arguments);
    QVERIFY2(program.shown, qPrintable(QStringLiteral("no board; ") + program.errors()));
    QCOMPARE(title(program), QStringLiteral("Parvex"));
    QString why;
    QVERIFY2(playTurn(program, 0, &why), qPrintable(why));
    click(program, ExitAt);
    QVERIFY2(program.process->waitForFinished(AtOnceMs), "still running after Exit");
    QCOMPARE(program.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process->exitCode(), 0);
}

// Catches a second copy that fails to start, or that upsets the first: each plays, each ends.
void TestWaysOut::twoCopiesPlaySideBySide()
{
    if (m_x.IsWayland())
        QSKIP("A Wayland compositor places windows as it likes (weston at random): one copy may hide the "
              "other where the test looks.");
    Program &first = start();
    QVERIFY2(first.shown, qPrintable(QStringLiteral("the first copy showed no board; ") + first.errors()));
    Program &second = start();
    QVERIFY2(second.shown, qPrintable(QStringLiteral("the second copy showed no board; ") + second.errors()));
    QVERIFY(first.window != second.window);

    // Both are centred, so the second covers the first.
    QString why;
    QVERIFY2(playTurn(second, 0, &why), qPrintable(QStringLiteral("second copy: ") + why));
    // The screen shows the first copy's tile face down there once it is on top (a compositing
    // window manager gives each window's own pixels whatever covers it).
    m_x.Raise(first.window);
    const QRect shown(m_x.Origin(first.window) + TileOrigin(0) + UpperFill, QSize(1, 1));
    QVERIFY2(waitFor([&] {
        const QImage screen = m_x.GrabScreen(shown);
        return !screen.isNull() && quint32(screen.pixel(0, 0) & 0xFFFFFF) == PureBlue;
    }),
        "the first copy did not come to the top");
    QVERIFY2(playTurn(first, 0, &why), qPrintable(QStringLiteral("first copy: ") + why));
    QCOMPARE(title(second), QStringLiteral("You clicked 1 times"));

    click(first, ExitAt);
    QVERIFY2(first.process->waitForFinished(AtOnceMs), "the first copy is still running after Exit");
    QCOMPARE(first.process->exitCode(), 0);
    QCOMPARE(second.process->state(), QProcess::Running);
    // The first copy's window goes with its connection, a moment after the process: only then
    // does the second show where it was (and a window manager take the first's frame away).
    QVERIFY2(m_x.WaitUntilGone(first.window, StepTimeoutMs), "the first copy's window stays");
    // A window manager takes the first's frame away a moment later still: until then a click
    // may land on it, and is made again.
    m_x.Raise(second.window);
    QVERIFY2(waitFor(
                 [&] {
                     click(second, ExitAt);
                     return second.process->waitForFinished(RetryMs);
                 },
                 AtOnceMs),
        "the second copy is still running after Exit");
    QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process->exitCode(), 0);
}

PARVEX_PROGRAM_TEST_MAIN(TestWaysOut, programPath)

#include "tst_ways_out.moc"
