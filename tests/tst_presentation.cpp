// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's ways of knowing that the screen has shown a window's new picture, each against
// a real window system of the test's own: an X server (Xvfb, which has the Present extension
// and a simulated refresh) or a Wayland compositor (weston, headless). Run as
//   tst_presentation x11|wayland [QtTest options]

#include "platform/presentation.h"
#include "platform/presentation_wayland.h"
#include "platform/presentation_x11.h"
#include "support/x11_session.h"
#include "tiles/tile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
using Clock = std::chrono::steady_clock;

// Far longer than any refresh: these tests ask whether the window system answers at all; the
// program's own bound is a refresh and a half.
constexpr auto AnswerTimeout = std::chrono::seconds(5);
constexpr auto NoAnswerWait = std::chrono::milliseconds(100);
constexpr int ServerTimeoutMs = 15000;
constexpr int AnswersSettleMs = 100;

// A window with one tile on it, shown and painted once.
struct Board {
    QWidget host;
    Tile tile { 0, &host };

    // Qt's Wayland plugin answers its own frame requests on a thread of its own, and taking a
    // window down while that thread handles an answer can free the answer twice (an assertion
    // in libwayland). These tests end each flip just as weston answers the last frame, which
    // is when the program's window never goes: it lives until the program's end. Let Qt's
    // thread finish with the answers of the last picture before the window goes.
    ~Board()
    {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            QTest::qWait(AnswersSettleMs);
    }

    bool Show()
    {
        host.resize(TileSize, TileSize);
        tile.DrawFullDisk();
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
};

// A headless weston on a socket of its own, in a runtime folder of its own.
class WestonSession
{
public:
    ~WestonSession()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(ServerTimeoutMs);
        }
    }

    bool Start()
    {
        if (!m_runtime.isValid())
            return false;
        const QString socket = QStringLiteral("parvex-test-%1").arg(QCoreApplication::applicationPid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_server.setProcessEnvironment(environment);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("weston"),
            { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                QStringLiteral("--idle-time=0") });
        if (!m_server.waitForStarted(ServerTimeoutMs))
            return false;
        const QString path = QDir(m_runtime.path()).filePath(socket);
        const QDeadlineTimer deadline(ServerTimeoutMs);
        while (!QFile::exists(path) && !deadline.hasExpired() && m_server.state() == QProcess::Running)
            QThread::msleep(20);
        if (!QFile::exists(path))
            return false;
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", socket.toLocal8Bit());
        return true;
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
};
} // namespace

class TstPresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void x11RefreshesAnswerEveryFrame();
    void x11WaitForAWindowThatIsGoneEndsAtTheDeadline();
    void waylandFrameCallbacksAnswerEveryFrame();
    void waylandWaitsOnlyForAFrameRequestThatWentWithAPicture();
    void pumpsOfAFlipWaitForTheWindowSystem();
};

// Catches a wait for the X server's refresh that never matches its answer (a request made
// before Qt's picture reached the server, the wrong serial or window, events read from the
// wrong queue), so that every frame would fall back on counting the refresh period.
void TstPresentation::x11RefreshesAnswerEveryFrame()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs under x11");
    Board board;
    QVERIFY(board.Show());
    const std::unique_ptr<PresentationX11> present = PresentationX11::Connect();
    QVERIFY2(present, "no Present extension");
    for (int frame = 1; frame <= FlipFrames; ++frame) {
        board.tile.DrawFlipFrame(frame, 1, 49);
        QCoreApplication::processEvents();
        QVERIFY2(present->WaitUntilShown(board.host.windowHandle(), Clock::now() + AnswerTimeout),
            qPrintable(QStringLiteral("frame %1").arg(frame)));
    }
}

// Catches a wait that is not bounded: a window the server does not know never gets its
// refresh, and the program must not hang on it.
void TstPresentation::x11WaitForAWindowThatIsGoneEndsAtTheDeadline()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs under x11");
    Board board;
    QVERIFY(board.Show());
    const std::unique_ptr<PresentationX11> present = PresentationX11::Connect();
    QVERIFY(present);
    QWindow gone;
    gone.create();
    const WId id = gone.winId();
    gone.destroy();
    QVERIFY(id != 0);
    QWindow *foreign = QWindow::fromWinId(id);
    QVERIFY(!present->WaitUntilShown(foreign, Clock::now() + NoAnswerWait));
    delete foreign;
    // And the next wait, for a window that is there, is answered as before.
    board.tile.DrawFlipFrame(1, 1, 49);
    QCoreApplication::processEvents();
    QVERIFY(present->WaitUntilShown(board.host.windowHandle(), Clock::now() + AnswerTimeout));
}

// Catches a frame request that Qt's commit of the picture does not carry (asked for after the
// picture, or on Qt's own event queue), or an answer that is never read while Qt's threads
// read the display, so that every frame would fall back on counting the refresh period.
void TstPresentation::waylandFrameCallbacksAnswerEveryFrame()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QSKIP("runs under wayland");
    Board board;
    QVERIFY(board.Show());
    const std::unique_ptr<PresentationWayland> present = PresentationWayland::Connect();
    QVERIFY2(present, "no Wayland display from Qt");
    QWindow *window = board.host.windowHandle();
    for (int frame = 1; frame <= FlipFrames; ++frame) {
        present->Prepare(window);
        board.tile.DrawFlipFrame(frame, 1, 49);
        QCoreApplication::processEvents();
        present->Sent(window);
        QVERIFY2(present->WaitUntilShown(window, Clock::now() + AnswerTimeout),
            qPrintable(QStringLiteral("frame %1").arg(frame)));
    }
}

// Catches a wait for a frame request that no commit took: nothing would answer it, and every
// pump would wait out its bound.
void TstPresentation::waylandWaitsOnlyForAFrameRequestThatWentWithAPicture()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        QSKIP("runs under wayland");
    Board board;
    QVERIFY(board.Show());
    const std::unique_ptr<PresentationWayland> present = PresentationWayland::Connect();
    QVERIFY(present);
    QWindow *window = board.host.windowHandle();
    present->Prepare(window);
    QCoreApplication::processEvents();
    const Clock::time_point start = Clock::now();
    QVERIFY(!present->WaitUntilShown(window, start + AnswerTimeout));
    QVERIFY(Clock::now() - start < AnswerTimeout);
}

// Catches pumps that never hear from the window system in a real flip: a picture not noted as
// sent, a frame request not made ahead of the picture, or the window system never asked, so
// that every frame falls back on counting the refresh period. Each wait has the program's own
// bound, which a loaded machine may overrun now and then, so most frames, not all, must be
// answered.
void TstPresentation::pumpsOfAFlipWaitForTheWindowSystem()
{
    Board board;
    QVERIFY(board.Show());
    Presentation &presentation = Presentation::instance();
    int answered = 0;
    for (int frame = 1; frame <= FlipFrames; ++frame) {
        board.tile.DrawFlipFrame(frame, 1, 49);
        presentation.BeforePump();
        QCoreApplication::processEvents();
        QWindow *window = presentation.TakeSentWindow();
        QVERIFY2(window == board.host.windowHandle(), qPrintable(QStringLiteral("frame %1").arg(frame)));
        if (presentation.WaitUntilShown(window))
            ++answered;
    }
    qInfo("%d of %d frames answered by the window system", answered, FlipFrames);
    QVERIFY(answered > FlipFrames / 2);
}

int main(int argc, char *argv[])
{
    const QByteArray system = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (system != "x11" && system != "wayland") {
        std::fprintf(stderr, "usage: tst_presentation x11|wayland [QtTest options]\n");
        return 2;
    }
    // The window system first, then the application on it.
    std::optional<X11Session> x11;
    std::optional<WestonSession> weston;
    if (system == "x11") {
        x11.emplace();
        if (!x11->Start()) {
            std::fprintf(stderr, "no X server: %s\n", qPrintable(x11->Error()));
            return 1;
        }
        qputenv("DISPLAY", x11->DisplayName().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        weston.emplace();
        if (!weston->Start()) {
            std::fprintf(stderr, "no Wayland compositor (weston)\n");
            return 1;
        }
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "wayland");
        // The program draws with the CPU: no GL buffers, so Qt does not start Mesa's EGL.
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    }
    int qtArgc = 1;
#if defined(__SANITIZE_ADDRESS__)
    // Qt's Wayland plugin binds the compositor's globals at start and never frees their
    // proxies; their stacks end in libwayland-client, which has no frame pointers, so no
    // suppression by Qt's name can find them. They are the plugin's, not the program's.
    if (weston)
        __lsan_disable();
#endif
    QApplication app(qtArgc, argv);
#if defined(__SANITIZE_ADDRESS__)
    if (weston)
        __lsan_enable();
#endif
    TstPresentation test;
    return QTest::qExec(&test, argc - 1, argv + 1);
}

#include "tst_presentation.moc"
