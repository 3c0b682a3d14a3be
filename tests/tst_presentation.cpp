// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's ways of knowing that the screen has shown a window's new picture, each against
// a real window system of the test's own: an X server (Xvfb, which has the Present extension
// and a simulated refresh), the same X server as across a network (through a proxy that
// delays its connection, for every X client of this test, Qt's included), or a Wayland
// compositor (weston, headless). Run as
//   tst_presentation x11|x11-distant|wayland [QtTest options]

#include "platform/events.h"
#include "platform/presentation.h"
#include "platform/presentation_wayland.h"
#include "platform/presentation_x11.h"
#include "support/delay_proxy.h"
#include "support/x11_session.h"
#include "tiles/flip.h"
#include "tiles/tile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
// The display across a network: 25 ms each way, a round trip of 50 ms.
constexpr auto DistantDelay = std::chrono::milliseconds(25);
constexpr auto DistantRoundTrip = 2 * DistantDelay;
// How long a test holds the display still at most. A flip that waits only as long as its
// deadlines lasts about 49 x 1.5 refresh periods (1.2 s) however long the hold: one still
// running after this long waits for the display.
constexpr auto HoldLimit = std::chrono::seconds(20);
// Each frame of a flip is on the screen for at least one refresh: the frames' 49 waits, the
// first of which may start just before a refresh, span at least 48. This leaves room for a
// simulated refresh that runs a little fast (Xvfb's come every 16.4 ms on average, not 16.67).
constexpr int LeastRefreshesOfAFlip = 45;

// The X server of this test, and the proxy between it and the test's clients when the display
// is a distant one.
X11Session *g_x11 = nullptr;
DelayProxy *g_proxy = nullptr;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::chrono::duration<double, std::milli> refreshPeriod(const QWindow *window)
{
    const double hz = window->screen() ? window->screen()->refreshRate() : 0.0;
    return std::chrono::duration<double, std::milli>(1000.0 / (hz >= 1.0 ? hz : 60.0));
}

// One wait of a flip for the screen to show a frame: when it started and ended, and what the
// window system said.
struct Wait {
    Clock::time_point start;
    Clock::time_point end;
    std::optional<PresentationBackend::Refresh> refresh;
};

// Runs a real flip of the tile, the program's own pumps and waits, and records every wait.
std::vector<Wait> flipRecordingWaits(Tile &tile, Look look)
{
    std::vector<Wait> waits;
    const PresentFunction previous = SetPresentFunction([&waits](QWindow *window) {
        Wait wait { Clock::now(), {}, {} };
        wait.refresh = Presentation::instance().WaitUntilShown(window);
        wait.end = Clock::now();
        waits.push_back(wait);
    });
    FlipTiles({ &tile }, look, 1, 49);
    SetPresentFunction(previous);
    return waits;
}

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Holds the display still on a thread of its own, from Hold() until Release() or HoldLimit,
// whichever comes first: another client's grab of the X server, or the network holding
// everything the server sends.
class DisplayHold
{
public:
    enum class Kind { ServerGrab, ServerBytesHeld };

    explicit DisplayHold(Kind kind)
        : m_kind(kind)
    {
    }
    ~DisplayHold() { Release(); }

    bool Hold()
    {
        std::unique_lock lock(m_mutex);
        m_thread = std::thread([this] { Run(); });
        m_changed.wait(lock, [this] { return m_holding || m_failed; });
        return m_holding;
    }
    // True when the hold lasted until now, false when it had already run out.
    bool Release()
    {
        std::unique_lock lock(m_mutex);
        const bool heldUntilNow = m_holding;
        m_released = true;
        m_changed.notify_all();
        lock.unlock();
        if (m_thread.joinable())
            m_thread.join();
        return heldUntilNow;
    }

private:
    void Run()
    {
        Display *grabber = nullptr;
        if (m_kind == Kind::ServerGrab) {
            // A connection of this thread's own, not through any proxy.
            grabber = XOpenDisplay(qPrintable(g_x11->DisplayName()));
            if (grabber) {
                XGrabServer(grabber);
                XSync(grabber, False);
            }
        } else if (g_proxy) {
            g_proxy->HoldServerBytes(true);
        }
        std::unique_lock lock(m_mutex);
        m_failed = m_kind == Kind::ServerGrab ? !grabber : !g_proxy;
        m_holding = !m_failed;
        m_changed.notify_all();
        m_changed.wait_for(lock, HoldLimit, [this] { return m_released; });
        m_holding = false;
        lock.unlock();
        if (grabber) {
            XUngrabServer(grabber);
            XCloseDisplay(grabber);
        } else if (g_proxy) {
            g_proxy->HoldServerBytes(false);
        }
    }

    Kind m_kind;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_failed = false;
    bool m_released = false;
    std::thread m_thread;
};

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

class TestPresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void x11RefreshesAnswerEveryFrame();
    void x11WaitForAWindowThatIsGoneEndsAtTheDeadline();
    void waylandFrameCallbacksAnswerEveryFrame();
    void waylandWaitsOnlyForAFrameRequestThatWentWithAPicture();
    void pumpsOfAFlipWaitForTheWindowSystem();
    void everyFrameOfAFlipStaysARefreshOnTheScreen();
    void aFlipOnADistantDisplayWaitsForNoRoundTrip();
    void aFlipEndsWhileTheDisplayIsHeld_data();
    void aFlipEndsWhileTheDisplayIsHeld();
};

// Catches a wait for the X server's refresh that never matches its answer (a request made
// before Qt's picture reached the server, the wrong serial or window, events read from the
// wrong queue), so that every frame would fall back on counting the refresh period.
void TestPresentation::x11RefreshesAnswerEveryFrame()
{
    if (!onX11())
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
void TestPresentation::x11WaitForAWindowThatIsGoneEndsAtTheDeadline()
{
    if (!onX11())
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
void TestPresentation::waylandFrameCallbacksAnswerEveryFrame()
{
    if (!onWayland())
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
void TestPresentation::waylandWaitsOnlyForAFrameRequestThatWentWithAPicture()
{
    if (!onWayland())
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
void TestPresentation::pumpsOfAFlipWaitForTheWindowSystem()
{
    if (g_proxy)
        QSKIP("a distant display answers after the deadline");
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

// Catches a wait that ends before the refresh that shows the picture (a request to the X
// server for "now" rather than for the next refresh, a wait that does not wait for its
// answer): each frame would go by before the screen showed it, and a flip would run at the
// speed of the CPU.
// Every frame is on the screen for at least one refresh: the frames' waits span at least 45
// refresh periods, whatever the load (which only lengthens them); the X server's frame counter
// moves on between any two frames it answered; the compositor calls back for each frame a
// refresh or more after the one before.
void TestPresentation::everyFrameOfAFlipStaysARefreshOnTheScreen()
{
    if (g_proxy)
        QSKIP("a distant display answers after the deadline");
    Board board;
    QVERIFY(board.Show());
    const auto period = refreshPeriod(board.host.windowHandle());
    const std::vector<Wait> waits = flipRecordingWaits(board.tile, Look::FaceUp);
    QCOMPARE(int(waits.size()), FlipFrames);
    const double spanMs = milliseconds(waits.back().end - waits.front().start);
    qInfo("49 waits over %.0f ms, %.1f refresh periods of %.2f ms", spanMs, spanMs / period.count(),
        period.count());
    QVERIFY2(spanMs >= LeastRefreshesOfAFlip * period.count(),
        qPrintable(QStringLiteral("the flip's waits spanned %1 ms, less than %2 refreshes")
                       .arg(spanMs)
                       .arg(LeastRefreshesOfAFlip)));

    // Each answered frame against the answered frame before it: most frames are answered; a
    // loaded machine may miss a deadline now and then.
    int answered = 0;
    const PresentationBackend::Refresh *last = nullptr;
    for (int frame = 1; frame <= FlipFrames; ++frame) {
        const std::optional<PresentationBackend::Refresh> &refresh = waits[std::size_t(frame - 1)].refresh;
        if (!refresh)
            continue;
        ++answered;
        if (last) {
            const QString where = QStringLiteral("frame %1").arg(frame);
            if (onX11()) {
                QVERIFY2(refresh->counter && last->counter,
                    qPrintable(where + QStringLiteral(": no frame counter")));
                QVERIFY2(*refresh->counter > *last->counter,
                    qPrintable(where
                        + QStringLiteral(": shown at refresh %1, the frame before at %2")
                              .arg(*refresh->counter)
                              .arg(*last->counter)));
            } else {
                // The compositor's clock counts whole milliseconds.
                const double apartMs = milliseconds(refresh->time - last->time);
                QVERIFY2(apartMs >= period.count() - 1.0,
                    qPrintable(where + QStringLiteral(": shown %1 ms after the frame before").arg(apartMs)));
            }
        }
        last = &*refresh;
    }
    qInfo("%d of %d frames answered by the window system", answered, FlipFrames);
    QVERIFY(answered > FlipFrames / 2);
}

// Catches a flip that waits for the server on every frame, as a round trip on Qt's connection
// does: on a display across a network each frame would last a round trip rather than a
// refresh, and a reveal three times its length (49 round trips). Through the proxy, a round
// trip takes 50 ms and the program's deadline is a refresh and a half (25 ms), so the server's
// answers come too late and every wait ends at its deadline: the flip lasts about one and a
// half times a local one. A wait that lasts a whole round trip is one that waited for the
// server, or a thread the machine's load held up; load may do that now and then, never for
// most of a flip's frames, and a wait for the server cannot take less.
void TestPresentation::aFlipOnADistantDisplayWaitsForNoRoundTrip()
{
    if (!g_proxy)
        QSKIP("runs on a distant X display");
    Board board;
    QVERIFY(board.Show());
    const auto period = refreshPeriod(board.host.windowHandle());
    // The first flip makes the program's own connection to the display, once.
    flipRecordingWaits(board.tile, Look::FaceUp);
    const Clock::time_point start = Clock::now();
    const std::vector<Wait> waits = flipRecordingWaits(board.tile, Look::FaceDown);
    const double flipMs = milliseconds(Clock::now() - start);
    QCOMPARE(int(waits.size()), FlipFrames);
    int roundTrips = 0;
    double longestMs = 0;
    for (const Wait &wait : waits) {
        roundTrips += wait.end - wait.start >= DistantRoundTrip;
        longestMs = std::max(longestMs, milliseconds(wait.end - wait.start));
    }
    qInfo("a flip through a 50 ms round trip: %.0f ms (%.2f x 49 refreshes), the longest wait %.1f ms, "
          "%d of 49 waits a round trip or longer",
        flipMs, flipMs / (FlipFrames * period.count()), longestMs, roundTrips);
    QVERIFY2(roundTrips < FlipFrames / 2,
        qPrintable(QStringLiteral("%1 of 49 waits lasted a round trip").arg(roundTrips)));
}

void TestPresentation::aFlipEndsWhileTheDisplayIsHeld_data()
{
    // On a display of this machine Qt draws through shared memory, and before each picture it
    // waits for the server to be done with the last (a round trip of Qt's own, in
    // QBackingStore::beginPaint): a grab holds Qt's pictures there, whatever the program does.
    // Across a network Qt sends its pictures in the requests, and waits for nothing.
    if (!g_proxy)
        QSKIP("runs on a distant X display");
    QTest::addColumn<DisplayHold::Kind>("kind");
    QTest::newRow("server grabbed by another client") << DisplayHold::Kind::ServerGrab;
    QTest::newRow("server's bytes held by the network") << DisplayHold::Kind::ServerBytesHeld;
}

void TestPresentation::aFlipEndsWhileTheDisplayIsHeld()
{
    QFETCH(DisplayHold::Kind, kind);
    Board board;
    QVERIFY(board.Show());
    // The first flip makes the program's own connection to the display, once.
    flipRecordingWaits(board.tile, Look::FaceUp);
    DisplayHold hold(kind);
    QVERIFY(hold.Hold());
    const Clock::time_point start = Clock::now();
    const std::vector<Wait> waits = flipRecordingWaits(board.tile, Look::FaceDown);
    const double flipMs = milliseconds(Clock::now() - start);
    const bool stillHeld = hold.Release();
    qInfo("a flip while the display is held: %.0f ms", flipMs);
    QCOMPARE(int(waits.size()), FlipFrames);
    QVERIFY2(stillHeld, "the flip waited until the hold ran out");
}

int main(int argc, char *argv[])
{
    const QByteArray system = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (system != "x11" && system != "x11-distant" && system != "wayland") {
        std::fprintf(stderr, "usage: tst_presentation x11|x11-distant|wayland [QtTest options]\n");
        return 2;
    }
    // The window system first, then the application on it.
    std::optional<X11Session> x11;
    std::optional<DelayProxy> proxy;
    std::optional<WestonSession> weston;
    if (system.startsWith("x11")) {
        const bool distant = system == "x11-distant";
        x11.emplace();
        if (!x11->Start(distant ? X11Session::Tcp::On : X11Session::Tcp::Off)) {
            std::fprintf(stderr, "no X server: %s\n", qPrintable(x11->Error()));
            return 1;
        }
        g_x11 = &*x11;
        QString display = x11->DisplayName();
        if (distant) {
            proxy.emplace(x11->TcpPort(), DistantDelay);
            if (!proxy->Start()) {
                std::fprintf(stderr, "no proxy for the X server\n");
                return 1;
            }
            g_proxy = &*proxy;
            display = proxy->DisplayName();
        }
        qputenv("DISPLAY", display.toLocal8Bit());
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
    TestPresentation test;
    return QTest::qExec(&test, argc - 1, argv + 1);
}

#include "tst_presentation.moc"
