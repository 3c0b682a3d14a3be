// The built program in a real X server: ctest runs this under xvfb-run, so it has a display of
// its own with no window manager, and passes the program's path as the first argument.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace
{
QString programPath;

constexpr int StartTimeoutMs = 15000;
constexpr int EndTimeoutMs = 10000;

// A window property of 32-bit items (which Xlib hands out as longs).
std::vector<unsigned long> longProperty(Display *display, Window window, const char *name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False, type,
            &actualType, &format, &items, &after, &data)
            == Success
        && data && format == 32) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

QString windowName(Display *display, Window window)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QString name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
            XInternAtom(display, "UTF8_STRING", False), &actualType, &format, &items, &after, &data)
            == Success
        && data && format == 8)
        name = QString::fromUtf8(reinterpret_cast<const char *>(data), int(items));
    if (data)
        XFree(data);
    if (name.isEmpty()) {
        char *plain = nullptr;
        if (XFetchName(display, window, &plain) && plain) {
            name = QString::fromLatin1(plain);
            XFree(plain);
        }
    }
    return name;
}

// The mapped top-level window of process pid, if it has one yet.
std::optional<Window> mappedWindowOf(Display *display, qint64 pid)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        const std::vector<unsigned long> owner
            = longProperty(display, children[i], "_NET_WM_PID", XA_CARDINAL);
        if (owner.size() == 1 && qint64(owner[0]) == pid)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// A pixel of the window as 0xRRGGBB.
quint32 pixelAt(Display *display, Window window, int x, int y)
{
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Xvfb's 24-bit TrueColor visual keeps red, green and blue from the high byte down.
    return quint32(pixel & 0xFFFFFF);
}
} // namespace

class TestWindowX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void windowIs361By403AndTitledParvex();
    void windowIsCentredOnTheScreen();
    void windowAsksForAFixedSizeWithoutMaximise();
    void windowCarriesTheIcon();
    void windowShowsTheBoard();
    void closeRequestEndsTheProgramWithStatusZero();

private:
    Display *m_display = nullptr;
    QProcess m_parvex;
    Window m_window = 0;
};

void TestWindowX11::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: tst_window_x11 <path of parvex> [QtTest options]");
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run under xvfb-run: no X display");
    m_display = XOpenDisplay(nullptr);
    QVERIFY2(m_display, "cannot open the X display");
}

void TestWindowX11::init()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    m_parvex.setProcessEnvironment(environment);
    m_parvex.setProcessChannelMode(QProcess::ForwardedChannels);
    m_parvex.start(programPath, {});
    QVERIFY2(m_parvex.waitForStarted(StartTimeoutMs), qPrintable(m_parvex.errorString()));

    const QDeadlineTimer deadline(StartTimeoutMs);
    std::optional<Window> window;
    while (!(window = mappedWindowOf(m_display, m_parvex.processId())) && !deadline.hasExpired()
        && m_parvex.state() == QProcess::Running)
        QThread::msleep(20);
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

void TestWindowX11::cleanupTestCase()
{
    if (m_display)
        XCloseDisplay(m_display);
}

// Catches a window of another client size or title on a real X server.
void TestWindowX11::windowIs361By403AndTitledParvex()
{
    XWindowAttributes attributes;
    QVERIFY(XGetWindowAttributes(m_display, m_window, &attributes));
    QCOMPARE(QSize(attributes.width, attributes.height), QSize(361, 403));
    QCOMPARE(windowName(m_display, m_window), QStringLiteral("Parvex"));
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
    const std::vector<unsigned long> motif
        = longProperty(m_display, m_window, "_MOTIF_WM_HINTS", AnyPropertyType);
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
    const std::vector<unsigned long> icon = longProperty(m_display, m_window, "_NET_WM_ICON", XA_CARDINAL);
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
    while (pixelAt(m_display, m_window, 16 + 25, 16 + 25) != quint32(0x0000FF) && !deadline.hasExpired())
        QThread::msleep(20);
    for (int i = 0; i < 36; ++i) {
        const int left = 16 + 56 * (i % 6);
        const int top = 16 + 56 * (i / 6);
        QCOMPARE(pixelAt(m_display, m_window, left + 25, top + 25), quint32(0x0000FF));
        QCOMPARE(pixelAt(m_display, m_window, left, top + 24), quint32(0x0000C0));
        QCOMPARE(pixelAt(m_display, m_window, left, top), quint32(0x000000));
    }
    QCOMPARE(pixelAt(m_display, m_window, 68, 40), quint32(0x000000));
    QCOMPARE(pixelAt(m_display, m_window, 5, 398), quint32(0x000000));
}

// Catches a close from the title bar that leaves the process running, or ends it with a
// failure status. Without a window manager the test sends the request itself, as a window
// manager would: a WM_DELETE_WINDOW client message.
void TestWindowX11::closeRequestEndsTheProgramWithStatusZero()
{
    const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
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

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    QVERIFY(XSendEvent(m_display, m_window, False, NoEventMask, &event));
    XFlush(m_display);

    QVERIFY2(m_parvex.waitForFinished(EndTimeoutMs), "still running after the close request");
    QCOMPARE(m_parvex.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_parvex.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<char *> args(argv, argv + argc);
    if (args.size() > 1 && args[1][0] != '-') {
        programPath = QString::fromLocal8Bit(args[1]);
        args.erase(args.begin() + 1);
    }
    TestWindowX11 test;
    return QTest::qExec(&test, int(args.size()), args.data());
}

#include "tst_window_x11.moc"
