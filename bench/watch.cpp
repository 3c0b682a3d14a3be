// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts a program on the X display and watches its window from outside, the way a person
// would see it: when the window is mapped, when its contents are first drawn, how much
// memory and CPU the process then uses, and, while a tile flips, how many times it is
// repainted, how many different pictures it shows and how far apart they come. The program
// runs unchanged: paints are seen through the X server's DAMAGE extension, which reports every
// drawing request that lands in the window, the tile's picture is read at each of them, and
// presses are made through XTEST as if by the mouse. The screen's refresh period is what the
// X server's Present extension reports.
//
//   parvex-watch start [--settle-ms N] [--idle-s N] -- PROGRAM [ARGS...]
//   parvex-watch flips [--settle-ms N] [--tiles A,B,...] [--idle-after-ms N --idle-s N] -- PROGRAM [ARGS...]
//
// With --idle-s, flips also measures the CPU the program uses once the presses have played
// out: for --idle-after-ms first (while it may still hold its sound device open), then for
// --idle-s seconds.
//
// Prints key=value lines on stdout; times are milliseconds from the fork of the program.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <xcb/present.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int TileSize = 50; // pixels
constexpr int TileMargin = 16; // pixels from the client area's top left to tile 0
constexpr int TilePitch = 56; // pixels from one tile to the next
constexpr unsigned long TileBluePixel = 0x0000FF; // the face-down disk's fill on a 24-bit visual
constexpr int StartTimeoutMs = 20000;
constexpr int QuietMs = 1200; // no paint for this long ends a press (the mismatch pause is 500)
constexpr int RefreshSamples = 61; // refreshes timed for the period

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Paint {
    double at; // ms since the fork
    XRectangle area;
    std::vector<std::pair<int, std::size_t>> pictures; // tile, and a hash of its picture then
};

bool onTile(const XRectangle &area, int index)
{
    const int left = TileMargin + TilePitch * (index % 6);
    const int top = TileMargin + TilePitch * (index / 6);
    return area.x < left + TileSize && area.x + area.width > left && area.y < top + TileSize
        && area.y + area.height > top;
}

// The screen's refresh period in milliseconds, as the X server's Present extension times it
// on the root window; 0 when the server cannot say.
double RefreshPeriodMs()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    double period = 0;
    const xcb_query_extension_reply_t *present = xcb_connection_has_error(connection)
        ? nullptr
        : xcb_get_extension_data(connection, &xcb_present_id);
    if (present && present->present) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const std::uint32_t context = xcb_generate_id(connection);
        xcb_special_event_t *events
            = xcb_register_for_special_xge(connection, &xcb_present_id, context, nullptr);
        xcb_present_select_input(connection, context, root, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
        // Over the refreshes counted by the server, so that one the watcher was too slow to ask
        // for does not lengthen the period.
        std::uint64_t firstUst = 0, firstMsc = 0, lastUst = 0, lastMsc = 0;
        for (int i = 0; i < RefreshSamples; ++i) {
            xcb_present_notify_msc(connection, root, std::uint32_t(i), 0, 1, 0);
            xcb_flush(connection);
            xcb_generic_event_t *event = xcb_wait_for_special_event(connection, events);
            if (!event)
                break;
            const auto *complete = reinterpret_cast<xcb_present_complete_notify_event_t *>(event);
            if (i == 0) {
                firstUst = complete->ust;
                firstMsc = complete->msc;
            }
            lastUst = complete->ust;
            lastMsc = complete->msc;
            std::free(event);
        }
        if (lastMsc > firstMsc)
            period = double(lastUst - firstUst) / 1000.0 / double(lastMsc - firstMsc);
        xcb_unregister_for_special_event(connection, events);
    }
    xcb_disconnect(connection);
    return period;
}

struct Options {
    int settleMs = 1000;
    int idleS = 0;
    int idleAfterMs = 0;
    std::vector<int> tiles { 0, 1 };
    std::vector<char *> command;
};

class Watcher
{
public:
    explicit Watcher(Display *display)
        : m_display(display)
        , m_root(DefaultRootWindow(display))
    {
    }

    bool Init()
    {
        int error = 0;
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error)) {
            std::fprintf(stderr, "parvex-watch: the X server has no DAMAGE extension\n");
            return false;
        }
        int major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &error, &error, &major, &minor)) {
            std::fprintf(stderr, "parvex-watch: the X server has no XTEST extension\n");
            return false;
        }
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XSync(m_display, False);
        return true;
    }

    bool Launch(std::vector<char *> command)
    {
        command.push_back(nullptr);
        m_start = nowMs();
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            execvp(command[0], command.data());
            std::perror("parvex-watch: exec");
            _exit(127);
        }
        return true;
    }

    // Waits for the first window of the program to be mapped and drawn into.
    bool WaitFirstPaint()
    {
        const double deadline = nowMs() + StartTimeoutMs;
        while (m_firstPaint < 0) {
            if (!Next(deadline))
                return false;
        }
        return true;
    }

    // Handles events until the deadline; returns false at the deadline.
    bool Next(double deadline)
    {
        while (!XPending(m_display)) {
            const double left = deadline - nowMs();
            if (left <= 0)
                return false;
            pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&fd, 1, std::max(1, int(left)));
        }
        XEvent event;
        XNextEvent(m_display, &event);
        const double at = nowMs() - m_start;
        if (event.type == CreateNotify && event.xcreatewindow.parent == m_root) {
            // Watch every new top-level window, before it is mapped if the watcher is in time.
            Watch(event.xcreatewindow.window);
        } else if (event.type == MapNotify && event.xmap.event == m_root && !m_window) {
            if (!m_damages.count(event.xmap.window)) {
                std::fprintf(stderr, "parvex-watch: window mapped before it could be watched\n");
                Watch(event.xmap.window);
                m_lateWatch = true;
            }
            m_window = event.xmap.window;
            m_mapped = at;
        } else if (event.type == m_damageEvent + XDamageNotify) {
            const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
            if (m_reportsAtWatch.erase(damage.drawable)) {
                ++m_reportsAtWatchSkipped;
                return true;
            }
            if (m_window && damage.drawable == m_window) {
                m_paints.push_back(
                    { at, damage.area, m_readTiles ? ReadTiles(damage.area) : decltype(Paint::pictures) {} });
                if (m_firstPaint < 0) {
                    m_firstPaint = at;
                    m_firstPaintCpu = CpuMs();
                    m_firstArea = damage.area;
                    CheckFirstPaint();
                }
            }
        }
        return true;
    }

    // Starts reporting the paints of a window. A window that is already on the screen then is
    // reported whole at once, with whatever it holds, before any later drawing: that report is
    // the watcher's own and no paint, and is left out. (A busy machine may run the watcher only
    // once the program has mapped its window.) The server is held while the window's state is
    // read and the watch made, so that the two agree.
    void Watch(Window window)
    {
        XGrabServer(m_display);
        XWindowAttributes attributes;
        const bool shown
            = XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
        m_damages[window] = XDamageCreate(m_display, window, XDamageReportRawRectangles);
        XUngrabServer(m_display);
        XFlush(m_display);
        if (shown)
            m_reportsAtWatch.insert(window);
    }

    void Drain(double forMs)
    {
        const double deadline = nowMs() + forMs;
        while (Next(deadline)) { }
    }

    // Handles events until the window has not been painted for quietMs.
    void DrainUntilQuiet(double quietMs)
    {
        for (;;) {
            const std::size_t paints = m_paints.size();
            const double deadline = nowMs() + quietMs;
            while (m_paints.size() == paints && Next(deadline)) { }
            if (m_paints.size() == paints)
                return;
        }
    }

    // From now on, reads the picture of every tile a paint touches as soon as the paint is seen.
    void ReadTilesAtPaints() { m_readTiles = true; }

    std::vector<std::pair<int, std::size_t>> ReadTiles(const XRectangle &area)
    {
        std::vector<std::pair<int, std::size_t>> pictures;
        for (int index = 0; index < 36; ++index) {
            if (!onTile(area, index))
                continue;
            const int left = TileMargin + TilePitch * (index % 6);
            const int top = TileMargin + TilePitch * (index / 6);
            XImage *image = XGetImage(m_display, m_window, left, top, TileSize, TileSize, AllPlanes, ZPixmap);
            if (!image)
                continue;
            std::string pixels;
            for (int y = 0; y < TileSize; ++y) {
                for (int x = 0; x < TileSize; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
                    pixels.append(reinterpret_cast<const char *>(&pixel), 3);
                }
            }
            XDestroyImage(image);
            pictures.emplace_back(index, std::hash<std::string> {}(pixels));
        }
        return pictures;
    }

    // Counts what the first paint showed, so that "first painted" can be seen to mean the
    // finished picture and not an empty frame. The image is read after the paint was seen.
    void CheckFirstPaint()
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, m_window, &attributes);
        m_size = { 0, 0, static_cast<unsigned short>(attributes.width),
            static_cast<unsigned short>(attributes.height) };
        XImage *image
            = XGetImage(m_display, m_window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                if ((XGetPixel(image, x, y) & 0xFFFFFF) == TileBluePixel)
                    ++m_firstPaintBlue;
            }
        }
        XDestroyImage(image);
    }

    // Presses the first mouse button over tile `index` and collects the paints until the
    // window has been quiet for QuietMs. Returns the time of the press.
    double Press(int index)
    {
        const int x = TileMargin + TilePitch * (index % 6) + TileSize / 2;
        const int y = TileMargin + TilePitch * (index / 6) + TileSize / 2;
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(m_display, m_window, m_root, x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
        XSync(m_display, False);
        Drain(300);
        m_paints.clear();
        const double pressed = nowMs() - m_start;
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
        DrainUntilQuiet(QuietMs);
        return pressed;
    }

    const std::vector<Paint> &Paints() const { return m_paints; }

    std::string ProcStatus(const char *key) const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        const std::string prefix = std::string(key) + ":";
        while (std::getline(status, line)) {
            if (line.rfind(prefix, 0) == 0) {
                std::istringstream value(line.substr(prefix.size()));
                std::string number;
                value >> number;
                return number;
            }
        }
        return "?";
    }

    // CPU time of every thread of the process so far, in milliseconds (from the scheduler's
    // nanosecond accounting, finer than the tick counts).
    double CpuMs() const
    {
        const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
        double total = 0;
        if (DIR *dir = opendir(tasks.c_str())) {
            while (const dirent *entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
                long long ns = 0;
                if (schedstat >> ns)
                    total += ns / 1e6;
            }
            closedir(dir);
        }
        return total;
    }

    // utime + stime of every thread of the process, in clock ticks.
    long long Ticks() const
    {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        // Fields from the state (3rd) on; utime and stime are the 14th and 15th.
        for (int n = 3; n <= 15 && fields >> field; ++n) {
            if (n == 14)
                utime = std::stoll(field);
            if (n == 15)
                stime = std::stoll(field);
        }
        return utime + stime;
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    bool Alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

    double Mapped() const { return m_mapped; }
    double FirstPaint() const { return m_firstPaint; }
    double FirstPaintCpu() const { return m_firstPaintCpu; }
    const XRectangle &FirstArea() const { return m_firstArea; }
    const XRectangle &Size() const { return m_size; }
    long FirstPaintBlue() const { return m_firstPaintBlue; }
    int ReportsAtWatchSkipped() const { return m_reportsAtWatchSkipped; }
    bool LateWatch() const { return m_lateWatch; }

private:
    Display *m_display;
    Window m_root;
    int m_damageEvent = 0;
    pid_t m_pid = -1;
    double m_start = 0;
    std::map<Window, Damage> m_damages;
    Window m_window = 0;
    double m_mapped = -1;
    double m_firstPaint = -1;
    double m_firstPaintCpu = -1;
    XRectangle m_firstArea {};
    XRectangle m_size {};
    long m_firstPaintBlue = 0;
    bool m_lateWatch = false;
    std::set<Window> m_reportsAtWatch; // windows whose first report is the watch's own
    int m_reportsAtWatchSkipped = 0;
    bool m_readTiles = false;
    std::vector<Paint> m_paints;
};

// Windows come and go under the watcher (Qt's short-lived helper windows): requests on one
// that has gone are expected to fail and must not end the watch.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: parvex-watch start [--settle-ms N] [--idle-s N] -- PROGRAM [ARGS...]\n"
        "       parvex-watch flips [--settle-ms N] [--tiles A,B,...] [--idle-after-ms N --idle-s N] -- "
        "PROGRAM "
        "[ARGS...]\n");
    return 2;
}

bool parse(int argc, char **argv, Options &options)
{
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        if (arg == "--settle-ms") {
            options.settleMs = std::atoi(argv[++i]);
        } else if (arg == "--idle-s") {
            options.idleS = std::atoi(argv[++i]);
        } else if (arg == "--idle-after-ms") {
            options.idleAfterMs = std::atoi(argv[++i]);
        } else if (arg == "--tiles") {
            options.tiles.clear();
            std::istringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                options.tiles.push_back(std::atoi(item.c_str()));
        } else {
            return false;
        }
    }
    for (++i; i < argc; ++i)
        options.command.push_back(argv[i]);
    return !options.command.empty();
}

int runStart(Watcher &watcher, const Options &options)
{
    if (!watcher.WaitFirstPaint()) {
        std::fprintf(stderr, "parvex-watch: no paint within %d ms\n", StartTimeoutMs);
        return 1;
    }
    std::printf("map_ms=%.2f\npaint_ms=%.2f\npaint_cpu_ms=%.2f\n", watcher.Mapped(), watcher.FirstPaint(),
        watcher.FirstPaintCpu());
    std::printf("first_area=%dx%d+%d+%d\nwindow=%dx%d\nfirst_paint_blue_px=%ld\nlate_watch=%d\n"
                "shown_before_watched=%d\n",
        watcher.FirstArea().width, watcher.FirstArea().height, watcher.FirstArea().x, watcher.FirstArea().y,
        watcher.Size().width, watcher.Size().height, watcher.FirstPaintBlue(), watcher.LateWatch() ? 1 : 0,
        watcher.ReportsAtWatchSkipped());
    const long long atPaint = watcher.Ticks();
    watcher.Drain(options.settleMs);
    const long long settled = watcher.Ticks();
    std::printf("hwm_kb=%s\nrss_kb=%s\nsettle_ticks=%lld\n", watcher.ProcStatus("VmHWM").c_str(),
        watcher.ProcStatus("VmRSS").c_str(), settled - atPaint);
    if (options.idleS > 0) {
        const std::size_t paintsBefore = watcher.Paints().size();
        watcher.Drain(options.idleS * 1000.0);
        std::printf("idle_ticks=%lld\nidle_paints=%zu\n", watcher.Ticks() - settled,
            watcher.Paints().size() - paintsBefore);
    }
    std::printf("alive=%d\n", watcher.Alive() ? 1 : 0);
    return 0;
}

int runFlips(Watcher &watcher, const Options &options)
{
    if (!watcher.WaitFirstPaint()) {
        std::fprintf(stderr, "parvex-watch: no paint within %d ms\n", StartTimeoutMs);
        return 1;
    }
    // Timed once the window is up: the program's paints come as they will meanwhile.
    std::printf("refresh_ms=%.3f\n", RefreshPeriodMs());
    watcher.Drain(options.settleMs);
    watcher.ReadTilesAtPaints();
    int press = 0;
    for (int tile : options.tiles) {
        ++press;
        const double pressed = watcher.Press(tile);
        // Paints of each tile in this press, with the tile's picture read at each, split into
        // runs wherever the tile rests longer than 200 ms: each run is one flip (or one repaint).
        struct Seen {
            double at;
            std::size_t picture;
        };
        std::map<int, std::vector<Seen>> byTile;
        for (const Paint &paint : watcher.Paints()) {
            for (const auto &[index, picture] : paint.pictures)
                byTile[index].push_back({ paint.at - pressed, picture });
        }
        for (const auto &[index, seen] : byTile) {
            std::vector<std::vector<Seen>> runs;
            for (const Seen &s : seen) {
                if (runs.empty() || s.at - runs.back().back().at > 200)
                    runs.emplace_back();
                runs.back().push_back(s);
            }
            for (const auto &run : runs) {
                // A new picture is one that differs from the one before it; the gaps are the
                // times between the first sightings of each.
                std::size_t pictures = 0;
                std::string gaps;
                double lastNew = 0;
                for (std::size_t i = 0; i < run.size(); ++i) {
                    if (i > 0 && run[i].picture == run[i - 1].picture)
                        continue;
                    if (pictures > 0) {
                        char gap[32];
                        std::snprintf(
                            gap, sizeof gap, "%s%.2f", gaps.empty() ? "" : ",", run[i].at - lastNew);
                        gaps += gap;
                    }
                    ++pictures;
                    lastNew = run[i].at;
                }
                std::printf("press=%d pressed_tile=%d tile=%d paints=%zu pictures=%zu first_ms=%.2f "
                            "last_ms=%.2f gaps=%s\n",
                    press, tile, index, run.size(), pictures, run.front().at, run.back().at,
                    gaps.empty() ? "-" : gaps.c_str());
            }
        }
        if (std::getenv("PARVEX_WATCH_VERBOSE")) {
            for (const Paint &paint : watcher.Paints()) {
                std::printf("  paint %.2f ms %dx%d+%d+%d\n", paint.at - pressed, paint.area.width,
                    paint.area.height, paint.area.x, paint.area.y);
            }
        }
    }
    if (options.idleS > 0) {
        const long long played = watcher.Ticks();
        watcher.Drain(options.idleAfterMs);
        const long long waited = watcher.Ticks();
        const std::size_t paintsBefore = watcher.Paints().size();
        watcher.Drain(options.idleS * 1000.0);
        std::printf("wait_ticks=%lld\nidle_ticks=%lld\nidle_paints=%zu\n", waited - played,
            watcher.Ticks() - waited, watcher.Paints().size() - paintsBefore);
    }
    std::printf("alive=%d\n", watcher.Alive() ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    Options options;
    if ((mode != "start" && mode != "flips") || !parse(argc, argv, options))
        return usage();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "parvex-watch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    Watcher watcher(display);
    if (!watcher.Init() || !watcher.Launch(options.command))
        return 1;
    const int status = mode == "start" ? runStart(watcher, options) : runFlips(watcher, options);
    std::fflush(stdout);
    watcher.Stop();
    XCloseDisplay(display);
    return status;
}
