// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Which window system the built program opens its window on, as the environment offers X11
// (an X server of the test's own), Wayland (weston, headless, of the test's own) or neither,
// and what it does when none will do. The program's path is the first argument.

#include "support/weston_session.h"
#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

namespace
{
QString programPath;

constexpr int StartTimeoutMs = 30000;
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 20;

const QString AppId = QStringLiteral("io.github.parvex.Parvex");
const QString NoDisplay = QStringLiteral(":64999"); // no X server listens there
const QString DefaultSocket = QStringLiteral("wayland-0"); // where Wayland clients look unless told

enum class Opens { Wayland, X11, Nothing };
} // namespace

Q_DECLARE_METATYPE(Opens)

class TestWindowSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void opensItsWindowWhereItCan_data();
    void opensItsWindowWhereItCan();

private:
    std::unique_ptr<X11Session> m_x;
    std::unique_ptr<WestonSession> m_weston;
    QProcess m_parvex;
};

void TestWindowSystem::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: tst_window_system <path of parvex> [QtTest options]");
}

void TestWindowSystem::cleanup()
{
    if (m_parvex.state() != QProcess::NotRunning) {
        m_parvex.kill();
        m_parvex.waitForFinished(EndTimeoutMs);
    }
    m_weston.reset();
    m_x.reset();
}

void TestWindowSystem::opensItsWindowWhereItCan_data()
{
    QTest::addColumn<bool>("xRuns");
    QTest::addColumn<QString>("westonSocket"); // empty: no compositor
    QTest::addColumn<QString>("display"); // "x": the running X server's; empty: unset
    QTest::addColumn<QString>("waylandDisplay"); // "weston": the compositor's socket; empty: unset
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("chosen"); // QT_QPA_PLATFORM; empty: unset
    QTest::addColumn<Opens>("opens");

    // Qt's own choice where it can start.
    QTest::newRow("X11 session") << true << QString() << "x" << QString() << "x11" << QString() << Opens::X11;
    QTest::newRow("Wayland session") << false << "wl-test" << QString() << "weston"
                                     << "wayland" << QString() << Opens::Wayland;
    // Both offered: Qt prefers Wayland where the session names it, and that choice holds.
    QTest::newRow("Wayland session with XWayland") << true << "wl-test"
                                                   << "x"
                                                   << "weston"
                                                   << "wayland" << QString() << Opens::Wayland;
    // Qt's choice cannot start: the other is tried. Qt itself falls back to X11...
    QTest::newRow("Wayland gone, X11 there") << true << QString() << "x"
                                             << "wl-nowhere"
                                             << "wayland" << QString() << Opens::X11;
    // ...and the program to Wayland, which clients find on its default socket unless told.
    QTest::newRow("X11 gone, Wayland there")
        << false << DefaultSocket << NoDisplay << QString() << QString() << QString() << Opens::Wayland;
    // Nothing can start: one line and a failure status.
    QTest::newRow("neither there") << false << QString() << QString() << "wl-nowhere"
                                   << "wayland" << QString() << Opens::Nothing;
    QTest::newRow("nothing named") << false << QString() << QString() << QString() << QString() << QString()
                                   << Opens::Nothing;
    // The user's choice holds, even where the other would start.
    QTest::newRow("X11 chosen, only Wayland there")
        << false << DefaultSocket << NoDisplay << QString() << QString() << "xcb" << Opens::Nothing;
    QTest::newRow("Wayland chosen, only X11 there")
        << true << QString() << "x" << QString() << QString() << "wayland" << Opens::Nothing;
}

// Catches a program that aborts with Qt's plugin message (a core dump) where no window system
// can start, one that says more than one line or ends with status 0 then, one that gives up
// where the other window system would start, and one that overrides Qt's own choice or the
// user's.
void TestWindowSystem::opensItsWindowWhereItCan()
{
    QFETCH(bool, xRuns);
    QFETCH(QString, westonSocket);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, sessionType);
    QFETCH(QString, chosen);
    QFETCH(Opens, opens);

    if (xRuns) {
        m_x = std::make_unique<X11Session>();
        QVERIFY2(m_x->Start(), qPrintable(m_x->Error()));
    }
    QTemporaryDir runtime; // a private runtime folder where no compositor runs
    QVERIFY(runtime.isValid());
    QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString runtimeDir = runtime.path();
    std::size_t from = 0;
    if (!westonSocket.isEmpty()) {
        m_weston = std::make_unique<WestonSession>();
        QVERIFY2(m_weston->StartHeadless(westonSocket), qPrintable(m_weston->Error()));
        runtimeDir = m_weston->RuntimeDir();
        from = m_weston->RequestCount();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    if (display == QLatin1String("x"))
        environment.insert(QStringLiteral("DISPLAY"), m_x->DisplayName());
    else if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (waylandDisplay == QLatin1String("weston"))
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_weston->SocketName());
    else if (!waylandDisplay.isEmpty())
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    if (!sessionType.isEmpty())
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
    if (!chosen.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), chosen);
    m_parvex.setProcessEnvironment(environment);
    m_parvex.start(programPath, {});
    QVERIFY2(m_parvex.waitForStarted(StartTimeoutMs), qPrintable(m_parvex.errorString()));

    if (opens == Opens::Nothing) {
        QVERIFY2(m_parvex.waitForFinished(StartTimeoutMs), "still running without a window system");
        const QString errors = QString::fromLocal8Bit(m_parvex.readAllStandardError());
        QVERIFY2(m_parvex.exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QCOMPARE(m_parvex.exitCode(), 1);
        const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1 && lines.first().startsWith(QLatin1String("parvex: cannot open a window")),
            qPrintable(errors));
        if (!chosen.isEmpty())
            QVERIFY2(lines.first().contains(chosen), qPrintable(errors));
        return;
    }

    // Where the window opens: an X window of the program's, or a Wayland client of the
    // compositor's named with the desktop entry's id.
    const QDeadlineTimer deadline(StartTimeoutMs);
    bool onX = false;
    bool onWayland = false;
    while (!onX && !onWayland && !deadline.hasExpired() && m_parvex.state() == QProcess::Running) {
        onX = m_x && m_x->MappedWindowOf(m_parvex.processId());
        onWayland = m_weston && m_weston->ClientNamed(AppId, from);
        QThread::msleep(PollMs);
        QCoreApplication::processEvents();
    }
    const QString errors = QString::fromLocal8Bit(m_parvex.readAllStandardError());
    QVERIFY2(onX || onWayland, qPrintable(QStringLiteral("no window; ") + errors));
    QCOMPARE(onWayland, opens == Opens::Wayland);
    QCOMPARE(onX, opens == Opens::X11);
}

PARVEX_PROGRAM_TEST_MAIN(TestWindowSystem, programPath)

#include "tst_window_system.moc"
