// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The built program's window on a real desktop of the test's own: a bare X server, the same
// with a window manager, or a Wayland compositor (PARVEX_TEST_DESKTOP, see support/desktop.h).
// The program's path is the first argument.

#include "support/desktop.h"
#include "support/program_run.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace
{
QString programPath;

constexpr int StepTimeoutMs = 10000; // a flip, a title change, a repaint
constexpr int EndTimeoutMs = 10000;
constexpr int SettleMs = 150; // a picture that stays the same this long has stopped changing

constexpr QSize ClientSize { 361, 403 };
constexpr QPoint NewGameAt { 16 + 20, 360 + 6 };
constexpr QPoint ExitAt { 16 + 8, 376 + 6 };
constexpr QPoint IconAt { 312 + 16, 356 + 16 };
constexpr QPoint BackgroundAt { 5, 398 };
constexpr QRect NewGameArea { 16, 360, 62, 13 };
constexpr QRect ExitArea { 16, 376, 22, 13 };

// Colours as the screen shows them, 0xRRGGBB.
constexpr quint32 Red = 0xFF0000;
constexpr quint32 Green = 0x00FF00;
constexpr quint32 Blue = 0x0000FF;
constexpr quint32 DarkBlue = 0x0000C0;
constexpr quint32 Black = 0x000000;
constexpr quint32 Mark = 0xFFFF00; // the keyboard's mark around a tile

QPoint tileOrigin(int index)
{
    return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) };
}

bool contains(const QImage &image, quint32 colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (quint32(image.pixel(x, y) & 0xFFFFFF) == colour)
                return true;
        }
    }
    return false;
}
} // namespace

class TestE2eWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowIs361By403AndTitledParvex();
    void windowIsCentredOnTheScreen_data();
    void windowIsCentredOnTheScreen();
    void windowHasOneTitleBar();
    void windowStaysWhereThePlayerMovesIt();
    void windowAsksForAFixedSizeWithoutMaximise();
    void maximisingLeavesTheWindowAsItIs();
    void windowCarriesTheIcon();
    void windowShowsTheBoard();
    void hoverLightsTheLabelUnderThePointer();
    void titleBarShowsEveryTitleChange();
    void titleBarCloseEndsTheProgramWithStatusZero();
    void keysReachTheWindowChosenWithoutATouch();

private:
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = StepTimeoutMs);
    QImage titleBar() const;
    QImage stableTitleBar(const QImage &changedFrom = QImage());
    bool clientEndsAt361By403();

    Desktop m_desktop;
    Display *m_display = nullptr; // the X server's connection
    ProgramRun m_parvex { m_desktop };
    Desktop::WindowId m_window = 0;
};

void TestE2eWindow::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_window <path of parvex> [QtTest options]");
    QElapsedTimer started;
    started.start();
    QVERIFY2(m_desktop.Start(), qPrintable(m_desktop.Error()));
    m_display = m_desktop.X().Connection();
    qInfo("desktop: %s on %s, up in %lld ms", qPrintable(m_desktop.Name()),
        qPrintable(m_desktop.X().DisplayName()), started.elapsed());
}

void TestE2eWindow::init()
{
    QVERIFY2(m_parvex.Start(programPath), qPrintable(m_parvex.Error()));
    m_window = m_parvex.Window();
}

void TestE2eWindow::cleanup()
{
    m_parvex.End();
    m_window = 0;
}

bool TestE2eWindow::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    return true;
}

QImage TestE2eWindow::titleBar() const
{
    return m_desktop.GrabScreen(m_desktop.TitleBar(m_window));
}

// The title bar once it differs from changedFrom (if given) and has stopped changing; null if
// that does not happen in time.
QImage TestE2eWindow::stableTitleBar(const QImage &changedFrom)
{
    QImage last;
    QImage now;
    const bool settled = waitFor([&] {
        last = now;
        QThread::msleep(SettleMs);
        now = titleBar();
        return !now.isNull() && now == last && now != changedFrom;
    });
    return settled ? now : QImage();
}

// The client area keeps its size: where it shows through a frame of the platform's own
// (Wayland), black inside up to the edge and the frame's light border just past it.
bool TestE2eWindow::clientEndsAt361By403()
{
    if (m_desktop.IsWayland()) {
        return m_desktop.Pixel(m_window, QPoint(ClientSize.width() - 1, 200)) == Black
            && m_desktop.Pixel(m_window, QPoint(ClientSize.width(), 200)) != Black
            && m_desktop.Pixel(m_window, QPoint(200, ClientSize.height() - 1)) == Black
            && m_desktop.Pixel(m_window, QPoint(200, ClientSize.height())) != Black;
    }
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, m_window, &attributes)
        && QSize(attributes.width, attributes.height) == ClientSize;
}

// Catches a window of another client size or title.
void TestE2eWindow::windowIs361By403AndTitledParvex()
{
    QCOMPARE(m_desktop.Title(m_window), QStringLiteral("Parvex"));
    QVERIFY(clientEndsAt361By403());
}

void TestE2eWindow::windowIsCentredOnTheScreen_data()
{
    // Where the window manager tells the frame only after mapping (KWin, i3), where the
    // window ends depends on when the frame comes: several starts.
    QTest::addColumn<int>("start");
    for (int start = 1; start <= 5; ++start)
        QTest::addRow("start %d", start) << start;
}

// Catches a window left where new windows go (the top left) instead of centred, and one whose
// client area is centred without its frame, which a window manager's title bar then pushes
// down. Checked against the frame the window manager reports.
void TestE2eWindow::windowIsCentredOnTheScreen()
{
    if (m_desktop.IsWayland())
        QSKIP("A Wayland client cannot place its window; the compositor does.");
    const QSize screen = m_desktop.X().ScreenSize();
    std::optional<QMargins> frame;
    QRect framed;
    const auto centred = [&] {
        frame = m_desktop.FrameExtents(m_window);
        if (!frame)
            return false;
        framed = QRect(m_desktop.Origin(m_window), ClientSize).marginsAdded(*frame);
        return std::abs(framed.x() - (screen.width() - framed.width()) / 2) <= 1
            && std::abs(framed.y() - (screen.height() - framed.height()) / 2) <= 1;
    };
    const bool isCentred = waitFor(centred);
    QVERIFY2(isCentred,
        qPrintable(QStringLiteral("frame %1,%2 %3 x %4 on %5 x %6")
                       .arg(framed.x())
                       .arg(framed.y())
                       .arg(framed.width())
                       .arg(framed.height())
                       .arg(screen.width())
                       .arg(screen.height())));
    qInfo("frame %d,%d %d x %d (extents left %d, top %d, right %d, bottom %d) on %d x %d", framed.x(),
        framed.y(), framed.width(), framed.height(), frame->left(), frame->top(), frame->right(),
        frame->bottom(), screen.width(), screen.height());
}

// Catches a window with no title bar, or with two: the window manager's and one of the
// program's own, or on Wayland the program's and one the compositor adds above it. Under an X11
// window manager the program draws none: its client area shows the board alone
// (windowShowsTheBoard).
void TestE2eWindow::windowHasOneTitleBar()
{
    if (m_desktop.Kind() == Desktop::KindOf::Bare)
        QSKIP("Without a window manager there is no title bar.");
    if (m_desktop.HasWindowManager()) {
        QVERIFY(waitFor([&] { return m_desktop.FrameExtents(m_window).value_or(QMargins()).top() > 0; }));
        return;
    }
    // The program's own bar shows its title: not one colour. Above it the compositor's
    // desktop shows, the same once the window has gone; a bar of the compositor's would go
    // with it.
    QVERIFY(m_desktop.Click(m_window, BackgroundAt)); // the window takes the focus
    const QImage bar = stableTitleBar();
    QVERIFY(!bar.isNull());
    bool plain = true;
    for (int x = 0; x < bar.width() && plain; ++x)
        plain = bar.pixel(x, bar.height() / 2) == bar.pixel(0, bar.height() / 2);
    QVERIFY2(!plain, "the program's title bar is bare");
    const QRect barArea = m_desktop.TitleBar(m_window);
    const QRect aboveArea = barArea.translated(0, -barArea.height());
    const QImage above = m_desktop.GrabScreen(aboveArea);
    QCOMPARE(above.size(), barArea.size());
    m_parvex.kill();
    QVERIFY(m_parvex.waitForFinished(EndTimeoutMs));
    // Gone once its bar's place shows something else and has stopped changing (weston fades a
    // window out).
    QImage last;
    QImage now;
    QVERIFY2(waitFor([&] {
        last = now;
        QThread::msleep(SettleMs);
        now = m_desktop.GrabScreen(barArea);
        return !now.isNull() && now == last && now != bar;
    }),
        "the window did not go");
    // Mutter dithers its gradient afresh as it repaints: a few levels apart is the same.
    const QImage after = m_desktop.GrabScreen(aboveArea);
    QCOMPARE(after.size(), above.size());
    for (int y = 0; y < above.height(); ++y) {
        for (int x = 0; x < above.width(); ++x) {
            const QRgb was = above.pixel(x, y);
            const QRgb is = after.pixel(x, y);
            QVERIFY2(std::abs(qRed(was) - qRed(is)) <= 8 && std::abs(qGreen(was) - qGreen(is)) <= 8
                    && std::abs(qBlue(was) - qBlue(is)) <= 8,
                "a second title bar above the program's");
        }
    }
}

// Catches a window that goes back to the centre after the player has moved it by its title bar:
// a placement that takes the player's move for the window manager's.
void TestE2eWindow::windowStaysWhereThePlayerMovesIt()
{
    if (m_desktop.Kind() == Desktop::KindOf::Bare)
        QSKIP("Without a window manager nothing moves a window.");
    if (m_desktop.IsWayland())
        QSKIP("A Wayland client does not place its window: nothing of the program's can undo a move.");
    QVERIFY(m_desktop.Click(m_window, BackgroundAt)); // the window takes the focus
    QVERIFY(!stableTitleBar().isNull());
    const QPoint by(-120, -60);
    QPoint before;
    const auto moved = [&] {
        const QPoint went = m_desktop.Origin(m_window) - before;
        return std::abs(went.x() - by.x()) <= 10 && std::abs(went.y() - by.y()) <= 10;
    };
    // A window manager on a loaded machine may miss the start of a drag, as a player's hand may
    // slip: drag again, as the player would, from where the window is.
    bool followed = false;
    for (int attempt = 0; attempt < 3 && !followed; ++attempt) {
        const QRect bar = m_desktop.TitleBar(m_window);
        QVERIFY(!bar.isEmpty());
        before = m_desktop.Origin(m_window);
        const QPoint grip = bar.center() - QPoint(bar.width() / 4, 0); // clear of the title and buttons
        QVERIFY(m_desktop.X().Drag(grip, grip + by));
        followed = waitFor(moved, 3000);
    }
    QVERIFY2(followed, "the window did not follow the drag");
    QThread::msleep(1500); // longer than the program waits for its frame after it shows
    QVERIFY2(moved(),
        qPrintable(QStringLiteral("the window went back to %1,%2")
                       .arg(m_desktop.Origin(m_window).x())
                       .arg(m_desktop.Origin(m_window).y())));
}

// Catches a window whose size the desktop would let the user change, or that it would offer to
// maximise. On X11 the size hints fix the size and the Motif hints leave out maximise; a window
// manager then leaves maximise out of the actions it allows. On Wayland the size limits go to
// the compositor.
void TestE2eWindow::windowAsksForAFixedSizeWithoutMaximise()
{
    if (m_desktop.IsWayland()) {
        const auto last = [&](const char *request) {
            const QStringList sent = m_desktop.Compositor()->Requests(m_desktop.WaylandClient(m_window),
                QString::fromLatin1(request), m_desktop.WaylandFrom(m_window));
            return sent.isEmpty() ? QString() : sent.last();
        };
        // The window with its frame: the title bar and the border around the client area.
        const QString framed
            = QStringLiteral("%1, %2").arg(ClientSize.width() + 3 + 3).arg(ClientSize.height() + 30 + 3);
        QCOMPARE(last("xdg_toplevel.set_min_size"), framed);
        QCOMPARE(last("xdg_toplevel.set_max_size"), framed);
        return;
    }
    XSizeHints hints {};
    long supplied = 0;
    QVERIFY(XGetWMNormalHints(m_display, m_window, &hints, &supplied));
    QVERIFY(hints.flags & PMinSize);
    QVERIFY(hints.flags & PMaxSize);
    QCOMPARE(QSize(hints.min_width, hints.min_height), ClientSize);
    QCOMPARE(QSize(hints.max_width, hints.max_height), ClientSize);

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. With the "all" bit
    // set the other bits name what is taken away, otherwise what is given.
    constexpr unsigned long HintsFunctions = 1, HintsDecorations = 2;
    constexpr unsigned long FunctionAll = 1, FunctionMaximize = 16;
    constexpr unsigned long DecorAll = 1, DecorMaximize = 64;
    const std::vector<unsigned long> motif
        = m_desktop.X().LongProperty(m_window, "_MOTIF_WM_HINTS", AnyPropertyType);
    QVERIFY2(motif.size() >= 3, "no _MOTIF_WM_HINTS: a window manager would offer maximise");
    QVERIFY(motif[0] & (HintsFunctions | HintsDecorations));
    const auto grants = [](unsigned long bits, unsigned long all, unsigned long what) {
        return (bits & all) ? !(bits & what) : bool(bits & what);
    };
    if (motif[0] & HintsFunctions)
        QVERIFY2(!grants(motif[1], FunctionAll, FunctionMaximize), "maximise is among the functions");
    if (motif[0] & HintsDecorations)
        QVERIFY2(!grants(motif[2], DecorAll, DecorMaximize), "a maximise button is among the decorations");

    if (m_desktop.Kind() == Desktop::KindOf::I3) {
        qInfo("i3 names no actions that it allows");
    } else if (m_desktop.HasWindowManager()) {
        const std::vector<unsigned long> allowed
            = m_desktop.X().LongProperty(m_window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
        QVERIFY2(!allowed.empty(), "the window manager allows nothing");
        for (const char *maximise : { "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT" }) {
            const Atom atom = XInternAtom(m_display, maximise, False);
            QVERIFY2(std::find(allowed.begin(), allowed.end(), atom) == allowed.end(),
                qPrintable(QStringLiteral("the window manager allows ") + QLatin1String(maximise)));
        }
    }
}

// Catches a window that a request to maximise makes larger or moves, or leaves in a maximised
// state. On X11 the request comes as a pager sends it. On Wayland the program draws the title
// bar: it offers no maximise button, and neither a click where one would be nor a double click
// on the bar asks the compositor to maximise (weston ends a client that then keeps its size).
void TestE2eWindow::maximisingLeavesTheWindowAsItIs()
{
    if (m_desktop.Kind() == Desktop::KindOf::Bare)
        QSKIP("Without a window manager nothing maximises a window.");
    if (m_desktop.Kind() == Desktop::KindOf::I3)
        QSKIP("i3 has no maximised state: it tiles a window or floats it.");
    QVERIFY(m_desktop.Click(m_window, BackgroundAt)); // the window takes the focus
    const QImage before = stableTitleBar();
    QVERIFY(!before.isNull());
    const QPoint origin = m_desktop.Origin(m_window);

    if (m_desktop.HasWindowManager()) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        event.xclient.data.l[2] = long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        event.xclient.data.l[3] = 2; // from a pager
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
            SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_display, False);
        QThread::msleep(500); // time for the window manager to do what it would
        // Other states may be there (KWin and mutter name the window with the keyboard focused).
        const std::vector<unsigned long> states
            = m_desktop.X().LongProperty(m_window, "_NET_WM_STATE", XA_ATOM);
        for (const long maximised : { event.xclient.data.l[1], event.xclient.data.l[2] })
            QVERIFY2(std::find(states.begin(), states.end(), (unsigned long)maximised) == states.end(),
                "the window manager maximised the window");
    } else {
        // Two buttons, close and minimise: the place of a third is bare.
        const QRect third(origin + Desktop::WaylandButton(2)
                - QPoint(Desktop::WaylandButtonSize / 2, Desktop::WaylandButtonSize / 2),
            QSize(Desktop::WaylandButtonSize, Desktop::WaylandButtonSize));
        const QImage place = m_desktop.GrabScreen(third);
        QCOMPARE(place.size(), third.size());
        for (int y = 0; y < place.height(); ++y) {
            for (int x = 0; x < place.width(); ++x)
                QCOMPARE(place.pixel(x, y), place.pixel(0, 0));
        }
        QVERIFY(m_desktop.ClickOnScreen(third.center()));
        const QPoint barMiddle = m_desktop.TitleBar(m_window).center();
        QVERIFY(m_desktop.ClickOnScreen(barMiddle));
        QVERIFY(m_desktop.X().ClickOnScreen(barMiddle));
        QThread::msleep(500); // time for the compositor to do what it would
        QVERIFY(m_desktop.Compositor()
                    ->Requests(m_desktop.WaylandClient(m_window),
                        QStringLiteral("xdg_toplevel.set_maximized"), m_desktop.WaylandFrom(m_window))
                    .isEmpty());
        QCOMPARE(m_parvex.state(), QProcess::Running);
        QVERIFY(m_desktop.Relocate(m_window));
    }
    QCOMPARE(m_desktop.Origin(m_window), origin);
    QVERIFY(clientEndsAt361By403());
    QVERIFY(m_desktop.MoveTo(m_window, BackgroundAt));
    QVERIFY(waitFor([&] { return titleBar() == before; }));
}

// Catches a window that reaches the desktop without the program's 32 x 32 icon. On Wayland the
// desktop takes the icon from the desktop entry the window names.
void TestE2eWindow::windowCarriesTheIcon()
{
    if (m_desktop.IsWayland()) {
        const QStringList ids = m_desktop.Compositor()->Requests(m_desktop.WaylandClient(m_window),
            QStringLiteral("xdg_toplevel.set_app_id"), m_desktop.WaylandFrom(m_window));
        QCOMPARE(ids, QStringList { QStringLiteral("\"io.github.parvex.Parvex\"") });
        return;
    }
    const std::vector<unsigned long> icon = m_desktop.X().Cardinals(m_window, "_NET_WM_ICON");
    bool has32 = false;
    for (std::size_t at = 0; at + 2 <= icon.size();) {
        const unsigned long width = icon[at];
        const unsigned long height = icon[at + 1];
        has32 = has32 || (width == 32 && height == 32);
        at += 2 + width * height;
    }
    QVERIFY2(has32, "no 32 x 32 image in _NET_WM_ICON");
}

// Catches a window that shows something other than the dealt board on black.
void TestE2eWindow::windowShowsTheBoard()
{
    // Painting follows the mapping; give it a moment.
    QVERIFY(waitFor([&] { return m_desktop.Pixel(m_window, tileOrigin(0) + QPoint(25, 25)) == Blue; }));
    for (int i = 0; i < 36; ++i) {
        const QPoint origin = tileOrigin(i);
        QCOMPARE(m_desktop.Pixel(m_window, origin + QPoint(25, 25)), Blue);
        QCOMPARE(m_desktop.Pixel(m_window, origin + QPoint(0, 24)), DarkBlue);
        QCOMPARE(m_desktop.Pixel(m_window, origin), Black);
    }
    QCOMPARE(m_desktop.Pixel(m_window, QPoint(68, 40)), Black);
    QCOMPARE(m_desktop.Pixel(m_window, QPoint(5, 398)), Black);
}

// Catches menu labels that do not light up under the real pointer, or stay lit when it moves
// on: green under the pointer, red elsewhere.
void TestE2eWindow::hoverLightsTheLabelUnderThePointer()
{
    const auto lit = [&](QRect label, quint32 colour, int timeoutMs) {
        return waitFor(
            [&] {
                const QImage shown = m_desktop.Grab(m_window, label);
                return contains(shown, colour) && !contains(shown, colour == Green ? Red : Green);
            },
            timeoutMs);
    };
    // KWin's Wayland now and then loses the first pointer motion over a window just shown: the
    // pointer comes there again.
    const auto over = [&](QPoint at, quint32 newGame, quint32 exit) {
        return waitFor([&] {
            return m_desktop.MoveTo(m_window, at) && lit(NewGameArea, newGame, 1000)
                && lit(ExitArea, exit, 1000);
        });
    };
    QVERIFY2(over(NewGameAt, Green, Red), "over New Game");
    QVERIFY2(over(ExitAt, Red, Green), "over Exit");
    QVERIFY2(over(tileOrigin(14) + QPoint(25, 25), Red, Red), "over a tile");
}

// Catches a title bar that does not follow the window's title at once: the count after a click
// on the icon, "Parvex" again at the next counted press and at New Game. The window system
// must receive each title, and the bar must show it.
void TestE2eWindow::titleBarShowsEveryTitleChange()
{
    if (m_desktop.Kind() == Desktop::KindOf::Bare)
        QSKIP("Without a window manager there is no title bar.");
    QVERIFY(m_desktop.Click(m_window, BackgroundAt)); // the window takes the focus
    const QImage start = stableTitleBar();
    QVERIFY(!start.isNull());

    // A click, the title the window system receives, and the bar once it has changed. A click
    // on the icon while a tile still turns shows the count without that tile, so the icon is
    // clicked again until the turn has played out.
    const auto step = [&](QPoint at, const QString &title, const QImage &before) {
        const auto clickAndSee = [&](int timeoutMs) {
            return m_desktop.Click(m_window, at)
                && waitFor([&] { return m_desktop.Title(m_window) == title; }, timeoutMs);
        };
        const bool received
            = at == IconAt ? waitFor([&] { return clickAndSee(500); }) : clickAndSee(StepTimeoutMs);
        if (!received) {
            qWarning("the window system has the title '%s'", qPrintable(m_desktop.Title(m_window)));
            return QImage();
        }
        return stableTitleBar(before);
    };
    const QImage count0 = step(IconAt, QStringLiteral("You clicked 0 times"), start);
    QVERIFY2(!count0.isNull(), "the bar did not show the icon's count");
    const QImage parvex = step(tileOrigin(0) + QPoint(25, 25), QStringLiteral("Parvex"), count0);
    QVERIFY2(!parvex.isNull(), "the bar did not show \"Parvex\" at the counted press");
    const QImage count1 = step(IconAt, QStringLiteral("You clicked 1 times"), parvex);
    QVERIFY2(!count1.isNull(), "the bar did not show the new count");
    QVERIFY2(count1 != count0, "the bar shows the old count");
    QVERIFY(m_desktop.Click(m_window, NewGameAt));
    QVERIFY2(waitFor([&] { return titleBar() == parvex; }), "the bar did not show \"Parvex\" at New Game");
    QCOMPARE(m_desktop.Title(m_window), QStringLiteral("Parvex"));
}

// Catches a close from the title bar that leaves the process running, or ends it with a
// failure status. On a desktop the close button of the title bar is clicked; on a bare server
// the test sends the request a window manager would: a WM_DELETE_WINDOW client message.
void TestE2eWindow::titleBarCloseEndsTheProgramWithStatusZero()
{
    if (!m_desktop.IsWayland()) {
        const Atom deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        Atom *supported = nullptr;
        int count = 0;
        bool takesDelete = false;
        if (XGetWMProtocols(m_display, m_window, &supported, &count)) {
            for (int i = 0; i < count; ++i)
                takesDelete = takesDelete || supported[i] == deleteWindow;
            XFree(supported);
        }
        QVERIFY2(takesDelete, "the window does not take WM_DELETE_WINDOW");
    }
    QVERIFY(m_desktop.Click(m_window, BackgroundAt)); // the window takes the focus
    QVERIFY(m_desktop.CloseFromTitleBar(m_window));

    QVERIFY2(m_parvex.waitForFinished(EndTimeoutMs), "still running after the close");
    QCOMPARE(m_parvex.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_parvex.exitCode(), 0);
}

// Catches a window that does not take the keyboard when the user chooses it, with the pointer
// nowhere near its client area: keys then reach no game. The arrows show the keyboard's mark
// (yellow, around the top left tile at first), and Ctrl+Q ends the program with status 0.
void TestE2eWindow::keysReachTheWindowChosenWithoutATouch()
{
    const QPoint markAt = tileOrigin(0) - QPoint(2, 2); // the mark's ring, clear of the tile
    QVERIFY(m_desktop.MovePointerAway());
    QVERIFY(waitFor([&] { return m_desktop.Pixel(m_window, tileOrigin(0) + QPoint(25, 25)) == Blue; }));
    QVERIFY2(m_desktop.Pixel(m_window, markAt) != Mark, "the mark shows before any key");
    // Left on the top left tile moves nothing and shows the mark once a key has arrived; the
    // window manager may hand the keyboard over a moment after it is asked, and a loaded
    // compositor may miss the choice altogether, when the player chooses the window again.
    int tries = 0;
    const bool marked = waitFor([&] {
        if (tries++ % 3 == 0 && !(m_desktop.Focus(m_window) && m_desktop.MovePointerAway()))
            return false;
        return m_desktop.Key("Left")
            && waitFor([&] { return m_desktop.Pixel(m_window, markAt) == Mark; }, 1000);
    });
    QVERIFY2(marked, "the keys never reached the window");
    QVERIFY(m_desktop.Key("q", true));
    QVERIFY2(m_parvex.waitForFinished(EndTimeoutMs), "still running after Ctrl+Q");
    QCOMPARE(m_parvex.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_parvex.exitCode(), 0);
}

PARVEX_PROGRAM_TEST_MAIN(TestE2eWindow, programPath)

#include "e2e_window.moc"
