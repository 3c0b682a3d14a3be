// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// The built program in a real X server of the test's own, with no window manager. The
// program's path is the first argument.

#include "support/x11_session.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace
{
QString programPath;

constexpr int StartTimeoutMs = 15000;
constexpr int EndTimeoutMs = 10000;
} // namespace

class TestWindowX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowIs361By403AndTitledParvex();
    void windowIsCentredOnTheScreen();
    void windowAsksForAFixedSizeWithoutMaximise();
    void windowCarriesTheIcon();
    void windowShowsTheBoard();
    void closeRequestEndsTheProgramWithStatusZero();

private:
    X11Session m_x;
    Display *m_display = nullptr; // the session's connection
    QProcess m_parvex;
    Window m_window = 0;
};

void TestWindowX11::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: tst_window_x11 <path of parvex> [QtTest options]");
    QVERIFY2(m_x.Start(), qPrintable(m_x.Error()));
    m_display = m_x.Connection();
}

void TestWindowX11::init()
{
    m_parvex.setProcessEnvironment(m_x.ProgramEnvironment());
    m_parvex.setProcessChannelMode(QProcess::ForwardedChannels);
    m_parvex.start(programPath, {});
    QVERIFY2(m_parvex.waitForStarted(StartTimeoutMs), qPrintable(m_parvex.errorString()));

    const std::optional<Window> window = m_x.WaitForWindowOf(m_parvex, StartTimeoutMs);
    QVERIFY2(window, "the program showed no window");
    m_window = *window;
}

void TestWindowX11::cleanup()
{
    if (m_parvex.state() != QProcess::NotRunning) {
        m_parvex.kill();
        m_parvex.waitForFinished(EndTimeoutMs);
    }
    m_window = 0;
}

// Catches a window of another client size or title on a real X server.
void TestWindowX11::windowIs361By403AndTitledParvex()
{
    XWindowAttributes attributes;
    QVERIFY(XGetWindowAttributes(m_display, m_window, &attributes));
    QCOMPARE(QSize(attributes.width, attributes.height), QSize(361, 403));
    QCOMPARE(m_x.Title(m_window), QStringLiteral("Parvex"));
}

// Catches a window left where the server puts new windows (the top left) instead of centred.
// With no window manager there is no frame, so the client area itself is centred.
void TestWindowX11::windowIsCentredOnTheScreen()
{
    int x = 0;
    int y = 0;
    Window child = 0;
    QVERIFY(XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child));
    const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
    const QString where
        = QStringLiteral("at %1,%2 on %3 x %4").arg(x).arg(y).arg(screenWidth).arg(screenHeight);
    QVERIFY2(std::abs(x - (screenWidth - 361) / 2) <= 1, qPrintable(where));
    QVERIFY2(std::abs(y - (screenHeight - 403) / 2) <= 1, qPrintable(where));
}

// Catches a window whose size a window manager would let the user change, or that it would
// offer to maximise: the size hints fix the size, and the Motif hints leave out maximise.
void TestWindowX11::windowAsksForAFixedSizeWithoutMaximise()
{
    XSizeHints hints {};
    long supplied = 0;
    QVERIFY(XGetWMNormalHints(m_display, m_window, &hints, &supplied));
    QVERIFY(hints.flags & PMinSize);
    QVERIFY(hints.flags & PMaxSize);
    QCOMPARE(QSize(hints.min_width, hints.min_height), QSize(361, 403));
    QCOMPARE(QSize(hints.max_width, hints.max_height), QSize(361, 403));

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. With the "all" bit
    // set the other bits name what is taken away, otherwise what is given.
    constexpr unsigned long HintsFunctions = 1, HintsDecorations = 2;
    constexpr unsigned long FunctionAll = 1, FunctionMaximize = 16;
    constexpr unsigned long DecorAll = 1, DecorMaximize = 64;
    const std::vector<unsigned long> motif = m_x.LongProperty(m_window, "_MOTIF_WM_HINTS", AnyPropertyType);
    QVERIFY2(motif.size() >= 3, "no _MOTIF_WM_HINTS: a window manager would offer maximise");
    QVERIFY(motif[0] & (HintsFunctions | HintsDecorations));
    const auto grants = [](unsigned long bits, unsigned long all, unsigned long what) {
        return (bits & all) ? !(bits & what) : bool(bits & what);
    };
    if (motif[0] & HintsFunctions)
        QVERIFY2(!grants(motif[1], FunctionAll, FunctionMaximize), "maximise is among the functions");
    if (motif[0] & HintsDecorations)
        QVERIFY2(!grants(motif[2], DecorAll, DecorMaximize), "a maximise button is among the decorations");
}

// Catches a window that reaches the desktop without the program's 32 x 32 icon.
void TestWindowX11::windowCarriesTheIcon()
{
    const std::vector<unsigned long> icon = m_x.Cardinals(m_window, "_NET_WM_ICON");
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
void TestWindowX11::windowShowsTheBoard()
{
    // Painting follows the mapping; give it a moment.
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (m_x.Pixel(m_window, QPoint(16 + 25, 16 + 25)) != quint32(0x0000FF) && !deadline.hasExpired())
        QThread::msleep(20);
    for (int i = 0; i < 36; ++i) {
        const int left = 16 + 56 * (i % 6);
        const int top = 16 + 56 * (i / 6);
        QCOMPARE(m_x.Pixel(m_window, QPoint(left + 25, top + 25)), quint32(0x0000FF));
        QCOMPARE(m_x.Pixel(m_window, QPoint(left, top + 24)), quint32(0x0000C0));
        QCOMPARE(m_x.Pixel(m_window, QPoint(left, top)), quint32(0x000000));
    }
    QCOMPARE(m_x.Pixel(m_window, QPoint(68, 40)), quint32(0x000000));
    QCOMPARE(m_x.Pixel(m_window, QPoint(5, 398)), quint32(0x000000));
}

// Catches a close from the title bar that leaves the process running, or ends it with a
// failure status. Without a window manager the test sends the request itself, as a window
// manager would: a WM_DELETE_WINDOW client message.
void TestWindowX11::closeRequestEndsTheProgramWithStatusZero()
{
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

    QVERIFY(m_x.RequestClose(m_window));

    QVERIFY2(m_parvex.waitForFinished(EndTimeoutMs), "still running after the close request");
    QCOMPARE(m_parvex.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_parvex.exitCode(), 0);
}

PARVEX_PROGRAM_TEST_MAIN(TestWindowX11, programPath)

#include "tst_window_x11.moc"
