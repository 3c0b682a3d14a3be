// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/x11_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <csignal>
#include <sys/prctl.h>
#include <type_traits>

// Both checks hold the header's plain unsigned long aliases equal to Xlib's own Window and Atom,
// so the header stays free of Xlib while this file passes WindowId and AtomId values straight into
// Xlib calls.
static_assert(std::is_same_v<X11Session::WindowId, Window>);
static_assert(std::is_same_v<X11Session::AtomId, Atom>);

namespace
{
// Windows come and go while a test reads them (a program ended, a frame torn down): a request
// on one that has just gone fails, which is no reason to end the test, as Xlib's default
// handler would.
int ignoreError(Display *, XErrorEvent *)
{
    // Doing nothing here lets the failing request only make its own call report failure, which
    // each method below checks or tolerates.
    return 0;
}

// Xvfb gets 15 s both to start and to print its display number, and 10 s to exit after SIGTERM;
// PollMs is the gap between window searches in WaitForWindowOf.
constexpr int ServerStartTimeoutMs = 15000;
constexpr int ServerEndTimeoutMs = 10000;
constexpr int PollMs = 5;
} // namespace

// The connection is closed before the server is told to end, so Xlib never sees its server vanish
// under an open display, which its default I/O error handler answers by exiting.
X11Session::~X11Session()
{
    if (m_display)
        XCloseDisplay(m_display);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(ServerEndTimeoutMs);
    }
}

// Stores the reason for Error() and yields false, so each check in Start ends in a single return
// fail(...).
bool X11Session::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool X11Session::Start(Tcp tcp)
{
    // -displayfd: the server picks a free display and writes its number when it is ready.
    EndWithTheTest(m_server);
    // EndWithTheTest runs before start so that its child modifier is in place when the server is
    // forked; -displayfd 1 makes Xvfb write its number to its own stdout, which m_server reads.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1024x768x24"),
            tcp == Tcp::On ? QStringLiteral("-listen") : QStringLiteral("-nolisten"),
            QStringLiteral("tcp") });
    if (!m_server.waitForStarted(ServerStartTimeoutMs))
        return fail(m_server.errorString());
    const QDeadlineTimer deadline(ServerStartTimeoutMs);
    // Waits for a whole line, but stops early if Xvfb exits; on timeout or exit readLine gives
    // nothing and Start fails. For example, a line "3\n" becomes the display name ":3".
    while (!m_server.canReadLine() && !deadline.hasExpired() && m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(100);
    const QByteArray number = m_server.readLine().trimmed();
    if (number.isEmpty())
        return fail(QStringLiteral("Xvfb named no display"));
    m_displayName = QLatin1Char(':') + QString::fromLatin1(number);
    m_display = XOpenDisplay(qPrintable(m_displayName));
    if (!m_display)
        return fail(QStringLiteral("cannot open the X display ") + m_displayName);
    // The handler is process-wide and is installed only once the display has opened.
    XSetErrorHandler(ignoreError);
    int event = 0, error = 0, major = 0, minor = 0;
    // ClickOnScreen, Drag, MovePointer and Key all depend on XTEST, so Start refuses a server
    // without it.
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        return fail(QStringLiteral("the X server has no XTEST"));
    return true;
}

quint16 X11Session::TcpPort() const
{
    constexpr int X11TcpPortBase = 6000;
    // For ":3", mid(1) is "3" and the port is 6003; before Start the name is empty, toInt gives 0
    // and the result is 6000.
    return quint16(X11TcpPortBase + m_displayName.mid(1).toInt());
}

QProcessEnvironment X11Session::ProgramEnvironment() const
{
    // Starts from this process's environment and overrides only these three variables; DISPLAY
    // points the child at this server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_displayName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    return environment;
}

std::optional<X11Session::WindowId> X11Session::MappedWindowOf(qint64 pid) const
{
    // A window manager puts each top-level window inside a frame of its own: look a few levels
    // down from the root.
    constexpr int FrameDepth = 3;
    // Held in a std::function so the lambda can call itself. With depth 3 it checks the root's
    // children, their children and their grandchildren. A child that is not viewable is skipped
    // together with everything under it. The first match in XQueryTree's order ends the loop.
    const std::function<std::optional<Window>(Window, int)> search
        = [&](Window window, int depth) -> std::optional<Window> {
        Window root = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes)
                || attributes.map_state != IsViewable)
                continue;
            const std::vector<unsigned long> owner = Cardinals(children[i], "_NET_WM_PID");
            // Exactly one value is required; a missing or longer _NET_WM_PID never matches.
            if (owner.size() == 1 && qint64(owner[0]) == pid)
                found = children[i];
            else if (depth > 1)
                found = search(children[i], depth - 1);
        }
        // Each level frees only its own list, after any deeper calls have returned.
        if (children)
            XFree(children);
        return found;
    };
    return search(DefaultRootWindow(m_display), FrameDepth);
}

std::optional<X11Session::WindowId> X11Session::WaitForWindowOf(QProcess &process, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (const std::optional<Window> window = MappedWindowOf(process.processId()))
            return window;
        // The search runs before the deadline check, so a window mapped just as time runs out is
        // still returned.
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return std::nullopt;
        QThread::msleep(PollMs);
        QCoreApplication::processEvents(); // lets QProcess notice a program that ended
    }
}

std::vector<unsigned long> X11Session::LongProperty(WindowId window, const char *name, AtomId type) const
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    // Asks for up to 65536 32-bit units without deleting the property. Only data of the requested
    // type and format 32 is copied; anything else gives an empty vector.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1 << 16, False, type,
            &actualType, &format, &items, &after, &data)
            == Success
        && data && format == 32) {
        // Xlib hands format-32 data back as an array of C longs, so the copy reads unsigned long,
        // which is 8 bytes on 64-bit.
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        values.assign(longs, longs + items);
    }
    // Freed whenever Xlib returned data, including data rejected by the format check.
    if (data)
        XFree(data);
    return values;
}

std::vector<unsigned long> X11Session::Cardinals(WindowId window, const char *name) const
{
    return LongProperty(window, name, XA_CARDINAL);
}

QString X11Session::Title(WindowId window) const
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QString name;
    // For format 8, items counts bytes, so up to 4096 bytes of UTF8_STRING are read.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 1024, False,
            XInternAtom(m_display, "UTF8_STRING", False), &actualType, &format, &items, &after, &data)
            == Success
        && data && format == 8)
        name = QString::fromUtf8(reinterpret_cast<const char *>(data), int(items));
    if (data)
        XFree(data);
    // An empty _NET_WM_NAME falls back to WM_NAME just as an absent one does.
    if (name.isEmpty()) {
        char *plain = nullptr;
        if (XFetchName(m_display, window, &plain) && plain) {
            name = QString::fromLatin1(plain);
            XFree(plain);
        }
    }
    return name;
}

QPoint X11Session::Origin(WindowId window) const
{
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating the window's (0,0) into root coordinates gives its top-left on the screen; if
    // the request fails, x and y stay 0.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QPoint(x, y);
}

QImage X11Session::Grab(WindowId window, QRect area) const
{
    // area is in the window's own coordinates; XGetImage yields null when the server refuses it,
    // for example for an unviewable window or an area outside it.
    XImage *image = XGetImage(m_display, window, area.x(), area.y(), unsigned(area.width()),
        unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage result(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            // Xvfb's 24-bit TrueColor visual keeps red, green and blue from the high byte down.
            result.setPixel(x, y, QRgb(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return result;
}

bool X11Session::ClickOnScreen(QPoint at, unsigned int button) const
{
    // && stops at the first failed event, so no press is sent without the move. Screen -1 means
    // the pointer's current screen. XSync waits until the server has handled everything sent.
    const bool sent = XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime)
        && XTestFakeButtonEvent(m_display, button, True, CurrentTime)
        && XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
    return sent;
}

bool X11Session::Drag(QPoint from, QPoint to) const
{
    constexpr int Steps = 10;
    constexpr int StepMs = 20; // as a hand moves, not in one jump
    bool sent = XTestFakeMotionEvent(m_display, -1, from.x(), from.y(), CurrentTime)
        && XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XSync(m_display, False);
    for (int step = 1; step <= Steps && sent; ++step) {
        QThread::msleep(StepMs);
        // Takes the step's share of the distance: from (100,100) to (200,150), step 3 gives
        // (130,115). Step 10 lands exactly on to.
        const QPoint at = from + (to - from) * step / Steps;
        sent = XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XSync(m_display, False);
    }
    QThread::msleep(StepMs);
    // The release is evaluated before `&& sent`, so it is sent even after a failed move and the
    // button is never left held.
    sent = XTestFakeButtonEvent(m_display, 1, False, CurrentTime) && sent;
    XSync(m_display, False);
    return sent;
}

bool X11Session::MovePointer(QPoint onScreen) const
{
    const bool sent = XTestFakeMotionEvent(m_display, -1, onScreen.x(), onScreen.y(), CurrentTime);
    XSync(m_display, False);
    return sent;
}

bool X11Session::Focus(WindowId window) const
{
    // Always reports true; an error from the server reaches only ignoreError.
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);
    return true;
}

bool X11Session::Key(const char *keysymName, bool control) const
{
    const KeySym keysym = XStringToKeysym(keysymName);
    // Code 0 means the name is unknown or its keysym has no key in the server's keymap; either
    // case returns false before anything is sent.
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_display, keysym);
    const KeyCode controlCode = XKeysymToKeycode(m_display, XK_Control_L);
    if (!code || (control && !controlCode))
        return false;
    bool sent = true;
    if (control)
        sent = sent && XTestFakeKeyEvent(m_display, controlCode, True, CurrentTime);
    sent = sent && XTestFakeKeyEvent(m_display, code, True, CurrentTime)
        && XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (control)
        sent = XTestFakeKeyEvent(m_display, controlCode, False, CurrentTime) && sent;
    XSync(m_display, False);
    return sent;
}

X11Session::WindowId X11Session::Root() const
{
    return DefaultRootWindow(m_display);
}

QSize X11Session::ScreenSize() const
{
    return { DisplayWidth(m_display, DefaultScreen(m_display)),
        DisplayHeight(m_display, DefaultScreen(m_display)) };
}

std::optional<X11Session::WindowId> X11Session::WindowNamed(const QString &name) const
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    // Only the root's direct children are checked, with no descent into frames; Title prefers
    // _NET_WM_NAME and falls back to WM_NAME.
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable
            && Title(children[i]) == name)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

bool X11Session::RequestClose(WindowId window) const
{
    // Builds the ICCCM WM_PROTOCOLS message with WM_DELETE_WINDOW and a timestamp. An empty event
    // mask delivers it to the client that created the window. XFlush returns once the message is
    // sent, not once it has been handled.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
    return sent;
}

void X11Session::Raise(WindowId window) const
{
    XRaiseWindow(m_display, window);
    XSync(m_display, False);
}

void EndWithTheTest(QProcess &process)
{
    // The modifier runs in the forked child before exec; PR_SET_PDEATHSIG has the kernel send the
    // child SIGTERM when the thread that forked it dies.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

int ExecWithProgram(QObject *test, int argc, char *argv[], QString *programPath)
{
    // Works on a copy of the pointers, so argv itself is untouched. The first argument not
    // starting with '-' becomes the program path, and programPath must then be non-null.
    std::vector<char *> args(argv, argv + argc);
    if (args.size() > 1 && args[1][0] != '-') {
        *programPath = QString::fromLocal8Bit(args[1]);
        args.erase(args.begin() + 1);
    }
    return QTest::qExec(test, int(args.size()), args.data());
}
