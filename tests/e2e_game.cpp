// A whole game of the built program in an X server of its own, played with real pointer events
// (xdotool) and read from what the window shows. The program's path is the first argument.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace
{
QString programPath;

constexpr int StartTimeoutMs = 15000;
constexpr int SettleTimeoutMs = 10000; // for one flip, or a mismatch's pause and flip back
constexpr int EndTimeoutMs = 10000;
constexpr int PollMs = 2;

constexpr int TileCount = 36;
constexpr int TileSize = 50; // pixels
constexpr quint32 Black = 0x000000; // as the screen shows it, 0xRRGGBB
constexpr quint32 Blue = 0x0000FF;
constexpr quint32 DarkBlue = 0x0000C0;
const QPoint ExitLabelAt(16 + 8, 376 + 6); // inside "Exit"

QPoint tileOrigin(int index)
{
    return { 16 + 56 * (index % 6), 16 + 56 * (index / 6) };
}

// What one tile shows on the screen, row by row as 0xRRGGBB.
struct Picture {
    std::vector<quint32> pixels;
    quint32 at(int x, int y) const { return pixels[std::size_t(y * TileSize + x)]; }
    bool operator==(const Picture &) const = default;
    auto operator<=>(const Picture &) const = default;
};

std::optional<Picture> grabTile(Display *display, Window window, int index)
{
    const QPoint origin = tileOrigin(index);
    XImage *image
        = XGetImage(display, window, origin.x(), origin.y(), TileSize, TileSize, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    Picture picture;
    picture.pixels.reserve(TileSize * TileSize);
    for (int y = 0; y < TileSize; ++y) {
        for (int x = 0; x < TileSize; ++x)
            picture.pixels.push_back(quint32(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return picture;
}

// A resting disk fills the tile's width at its middle row; every flip frame but the last is
// narrower. The digits stand inside the disk, clear of the sampled fill at x = 8.
bool isResting(const Picture &p)
{
    return p.at(1, 25) != Black && p.at(48, 25) != Black;
}

bool hasInkInside(const Picture &p, quint32 fill)
{
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 40; ++x) {
            if (p.at(x, y) != fill)
                return true;
        }
    }
    return false;
}

bool isFaceUpWithNumber(const Picture &p)
{
    return isResting(p) && p.at(8, 25) == DarkBlue && hasInkInside(p, DarkBlue);
}

bool isFaceDown(const Picture &p)
{
    return isResting(p) && p.at(8, 25) == Blue && !hasInkInside(p, Blue);
}

std::vector<unsigned long> cardinals(Display *display, Window window, const char *name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, XA_CARDINAL,
            &type, &format, &items, &after, &data)
            == Success
        && data && format == 32) {
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        values.assign(longs, longs + items);
    }
    if (data)
        XFree(data);
    return values;
}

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
        const std::vector<unsigned long> owner = cardinals(display, children[i], "_NET_WM_PID");
        if (owner.size() == 1 && qint64(owner[0]) == pid)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}
} // namespace

class E2eGame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void wholeGameWithThePointerEndsWithTheCountOfPresses();

private:
    bool startProgram();
    bool runXdotool(const QStringList &arguments, QString *output = nullptr);
    bool press(int index, int button);
    std::optional<Picture> waitFor(int index, bool (*state)(const Picture &));
    QString windowName();

    QProcess m_server;
    QString m_display;
    Display *m_x = nullptr;
    QProcess m_program;
    Window m_window = 0;
};

void E2eGame::initTestCase()
{
    QVERIFY2(!programPath.isEmpty(), "usage: e2e_game <path of parvex> [QtTest options]");

    // An X server of its own on a display it picks itself, so that parallel runs cannot meet.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    QVERIFY2(m_server.waitForStarted(StartTimeoutMs), qPrintable(m_server.errorString()));
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!m_server.canReadLine() && !deadline.hasExpired() && m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(100);
    const QByteArray number = m_server.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb named no display");
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
    m_x = XOpenDisplay(qPrintable(m_display));
    QVERIFY2(m_x, "cannot open the X display");
}

void E2eGame::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(EndTimeoutMs);
    }
}

void E2eGame::cleanupTestCase()
{
    if (m_x)
        XCloseDisplay(m_x);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(EndTimeoutMs);
    }
}

bool E2eGame::startProgram()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(programPath, {});
    if (!m_program.waitForStarted(StartTimeoutMs))
        return false;
    const QDeadlineTimer deadline(StartTimeoutMs);
    std::optional<Window> window;
    while (!(window = mappedWindowOf(m_x, m_program.processId())) && !deadline.hasExpired()
        && m_program.state() == QProcess::Running)
        QThread::msleep(20);
    if (!window)
        return false;
    m_window = *window;
    return true;
}

bool E2eGame::runXdotool(const QStringList &arguments, QString *output)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(EndTimeoutMs) || xdotool.exitStatus() != QProcess::NormalExit
        || xdotool.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    return true;
}

// A real button press and release in the middle of a tile, through the X server.
bool E2eGame::press(int index, int button)
{
    const QPoint at = tileOrigin(index) + QPoint(TileSize / 2, TileSize / 2);
    return runXdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
        QString::number(m_window), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
        QString::number(button) });
}

// The tile's picture once it is in the given state, seen twice in a row, or nothing in time.
std::optional<Picture> E2eGame::waitFor(int index, bool (*state)(const Picture &))
{
    const QDeadlineTimer deadline(SettleTimeoutMs);
    std::optional<Picture> last;
    while (!deadline.hasExpired()) {
        const std::optional<Picture> now = grabTile(m_x, m_window, index);
        if (now && state(*now)) {
            if (last && *last == *now)
                return now;
            last = now;
        } else {
            last.reset();
        }
        QThread::msleep(PollMs);
    }
    return std::nullopt;
}

QString E2eGame::windowName()
{
    QString name;
    runXdotool({ QStringLiteral("getwindowname"), QString::number(m_window) }, &name);
    return name;
}

// Catches presses that the program loses or counts twice under real X input, pairs that do
// not stay up, a count in the final title that is not the number of tiles turned, and an
// "Exit" that does not end the program with status 0.
void E2eGame::wholeGameWithThePointerEndsWithTheCountOfPresses()
{
    QVERIFY2(startProgram(), "the program showed no window");
    for (int i = 0; i < TileCount; ++i)
        QVERIFY2(waitFor(i, isFaceDown), qPrintable(QStringLiteral("tile %1 not face down at start").arg(i)));
    QCOMPARE(windowName(), QStringLiteral("Parvex"));

    // Played with a perfect memory of every picture seen: a tile's face-up picture is the
    // same for the two tiles of a number and differs between numbers.
    std::map<int, Picture> seen;
    std::set<int> found;
    int presses = 0;
    const auto reveal = [&](int index) -> bool {
        const int button = 1 + presses % 3; // left, middle and right all turn a tile
        if (!press(index, button))
            return false;
        ++presses;
        const std::optional<Picture> picture = waitFor(index, isFaceUpWithNumber);
        if (!picture)
            return false;
        seen[index] = *picture;
        return true;
    };
    const auto knownPartner = [&](int index) {
        for (const auto &[other, picture] : seen) {
            if (other != index && !found.count(other) && picture == seen[index])
                return other;
        }
        return -1;
    };
    const auto unknown = [&](int except) {
        for (int i = 0; i < TileCount; ++i) {
            if (i != except && !seen.count(i))
                return i;
        }
        return -1;
    };

    while (int(found.size()) < TileCount) {
        // A pair already seen on both tiles is taken at once.
        int first = -1;
        for (const auto &[index, picture] : seen) {
            if (!found.count(index) && knownPartner(index) >= 0) {
                first = index;
                break;
            }
        }
        if (first < 0)
            first = unknown(-1);
        QVERIFY2(first >= 0, "no tile left to try");
        QVERIFY2(reveal(first), qPrintable(QStringLiteral("tile %1 did not turn up").arg(first)));

        int second = knownPartner(first);
        if (second < 0)
            second = unknown(first);
        QVERIFY2(second >= 0, "no partner left to try");
        QVERIFY2(reveal(second), qPrintable(QStringLiteral("tile %1 did not turn up").arg(second)));

        if (seen[second] == seen[first]) {
            found.insert({ first, second });
            continue;
        }
        // A mismatch: both were shown above, and both turn back.
        QVERIFY2(waitFor(first, isFaceDown), qPrintable(QStringLiteral("tile %1 stayed up").arg(first)));
        QVERIFY2(waitFor(second, isFaceDown), qPrintable(QStringLiteral("tile %1 stayed up").arg(second)));
    }

    // Every number on exactly two tiles, and the board still shows all of them.
    std::map<Picture, int> numbers;
    for (int i = 0; i < TileCount; ++i) {
        ++numbers[seen[i]];
        QVERIFY2(grabTile(m_x, m_window, i) == seen[i], qPrintable(QStringLiteral("tile %1 changed").arg(i)));
    }
    QCOMPARE(int(numbers.size()), TileCount / 2);
    for (const auto &[picture, tiles] : numbers)
        QCOMPARE(tiles, 2);

    qInfo("%d presses", presses);
    const QString expected = QStringLiteral("You clicked %1 times").arg(presses);
    QTRY_COMPARE_WITH_TIMEOUT(windowName(), expected, SettleTimeoutMs);
    QVERIFY(presses >= TileCount);

    QVERIFY(runXdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
        QString::number(m_window), QString::number(ExitLabelAt.x()), QString::number(ExitLabelAt.y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    QVERIFY2(m_program.waitForFinished(EndTimeoutMs), "still running after Exit");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<char *> args(argv, argv + argc);
    if (args.size() > 1 && args[1][0] != '-') {
        programPath = QString::fromLocal8Bit(args[1]);
        args.erase(args.begin() + 1);
    }
    E2eGame test;
    return QTest::qExec(&test, int(args.size()), args.data());
}

#include "e2e_game.moc"
