// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/delay_proxy.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int X11TcpPortBase = 6000; // display N listens on port 6000 + N
constexpr int LastDisplay = 999;
// Each read takes at most this much, and each read becomes one run of bytes with its own due time.
constexpr std::size_t ReadChunk = 64 * 1024;

// The descriptor is reset to -1, so a second call does nothing; the destructor relies on this for
// descriptors that may never have been opened.
void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Turning off Nagle's algorithm keeps small writes from being held back by the kernel, which would
// add to the delay set here.
void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Bytes that came from one side, each run of them due at the other side at its time.
struct Held {
    Clock::time_point due;
    std::vector<char> bytes;
    // How much of bytes a partial send has already written; the rest goes out on a later pass.
    std::size_t sent = 0;
};

// One direction of one client's connection.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Held> queue;
    bool ended = false; // from has closed: close to once the queue is empty
};

struct Link {
    Direction up; // client to server
    Direction down; // server to client
    // Set during a pass over the links; the link's sockets are closed and the link is removed
    // right after that pass.
    bool dead = false;
};

// Reads what from has; false when it has closed or failed.
bool readInto(Direction &direction, Clock::time_point due)
{
    std::vector<char> buffer(ReadChunk);
    const ssize_t got = ::read(direction.from, buffer.data(), buffer.size());
    if (got > 0) {
        buffer.resize(std::size_t(got));
        direction.queue.push_back({ due, std::move(buffer), 0 });
        return true;
    }
    // An end of file (0) or a real error ends the direction. EAGAIN or EINTR queues nothing and
    // keeps it open.
    return got < 0 && (errno == EAGAIN || errno == EINTR);
}

// Writes what is due; false when the other side has failed.
bool writeDue(Direction &direction, Clock::time_point now)
{
    while (!direction.queue.empty() && direction.queue.front().due <= now) {
        Held &front = direction.queue.front();
        // MSG_NOSIGNAL: a side that has gone fails the send, rather than ending the test with SIGPIPE.
        const ssize_t put = ::send(
            direction.to, front.bytes.data() + front.sent, front.bytes.size() - front.sent, MSG_NOSIGNAL);
        if (put < 0)
            return errno == EAGAIN || errno == EINTR;
        front.sent += std::size_t(put);
        // The other side's buffer is full. The remaining runs wait, and Run polls that socket for
        // POLLOUT until it takes more.
        if (front.sent < front.bytes.size())
            return true;
        direction.queue.pop_front();
    }
    return true;
}
} // namespace

DelayProxy::DelayProxy(quint16 serverPort, std::chrono::milliseconds eachWay)
    : m_serverPort(serverPort)
    , m_delay(eachWay)
{
}

DelayProxy::~DelayProxy()
{
    // The thread must see m_stop, be woken out of poll(), and be joined before the listener and
    // the pipe it polls are closed.
    m_stop = true;
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    closeQuietly(m_listener);
    closeQuietly(m_wake[0]);
    closeQuietly(m_wake[1]);
}

bool DelayProxy::Start()
{
    // The pipe comes first, so Wake() has somewhere to write once the thread runs.
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    // The loop stops at the first port that binds. For example, if port 6500 is taken, display 501
    // on port 6501 is used.
    for (int display = FirstDisplay; display <= LastDisplay && m_display < 0; ++display) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listener < 0)
            return false;
        const sockaddr_in address = loopback(quint16(X11TcpPortBase + display));
        if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_listener, 16) == 0)
            m_display = display;
        else
            closeQuietly(m_listener);
    }
    if (m_display < 0)
        return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

QString DelayProxy::DisplayName() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_display);
}

void DelayProxy::HoldServerBytes(bool hold)
{
    // The wake makes the loop read the new value now. Otherwise bytes let go would wait for the
    // next socket event.
    m_hold = hold;
    Wake();
}

void DelayProxy::Wake() const
{
    if (m_wake[1] >= 0) {
        const char byte = 0;
        // The pipe is non-blocking, so a write to a full pipe fails harmlessly; the read end is
        // already readable then anyway.
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &byte, 1);
    }
}

void DelayProxy::Run()
{
    std::vector<std::unique_ptr<Link>> links;
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        // Read once, so that writing, the timeout and the poll flags in one pass all agree.
        const bool hold = m_hold;

        // Send what is due, close what has ended, and find when the next run of bytes is due.
        // A side that takes no more for now is polled until it does.
        Clock::time_point next = Clock::time_point::max();
        for (const std::unique_ptr<Link> &link : links) {
            // While held, nothing is written to the client, so server bytes pile up in down.queue.
            if (!writeDue(link->up, now) || (!hold && !writeDue(link->down, now)))
                link->dead = true;
            for (Direction *direction : { &link->up, &link->down }) {
                // Once either side has closed and everything it sent has been delivered, the whole
                // link goes.
                if (direction->ended && direction->queue.empty())
                    link->dead = true;
                // A held queue sets no timeout: poll() would return at once for bytes it may not
                // send. With nothing else due it waits until a socket event or Wake().
                if (!direction->queue.empty() && direction->queue.front().due > now
                    && !(hold && direction == &link->down))
                    next = std::min(next, direction->queue.front().due);
            }
        }
        // Closing both from sockets closes each socket once, since every to is the other
        // direction's from.
        links.erase(std::remove_if(links.begin(), links.end(),
                        [](const std::unique_ptr<Link> &link) {
                            if (link->dead) {
                                closeQuietly(link->up.from);
                                closeQuietly(link->down.from);
                            }
                            return link->dead;
                        }),
            links.end());

        // A due run still queued after writeDue means the destination would not take all of it.
        const auto blocked = [now](const Direction &direction) {
            return !direction.queue.empty() && direction.queue.front().due <= now;
        };
        // Index 0 is the listener and index 1 the wake pipe; link i then has the client at 2 + 2i
        // and the server at 3 + 2i, as the read loop below assumes.
        std::vector<pollfd> fds { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        for (const std::unique_ptr<Link> &link : links) {
            // up.from is the client's socket, down.from the server's.
            short client = link->up.ended ? 0 : POLLIN;
            short server = link->down.ended ? 0 : POLLIN;
            if (!hold && blocked(link->down))
                client |= POLLOUT;
            if (blocked(link->up))
                server |= POLLOUT;
            fds.push_back({ link->up.from, client, 0 });
            fds.push_back({ link->down.from, server, 0 });
        }
        int timeoutMs = -1;
        if (next != Clock::time_point::max())
            timeoutMs = int(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        // Taken after poll() returns, so each byte waits at least m_delay from when it was read.
        const Clock::time_point due = Clock::now() + m_delay;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) { }
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            Link &link = *links[i];
            // On POLLHUP or POLLERR, read() returns 0 or an error, which ends the direction.
            if (!link.up.ended && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                && !readInto(link.up, due))
                link.up.ended = true;
            if (!link.down.ended && (fds[3 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                && !readInto(link.down, due))
                link.down.ended = true;
        }
        // One connection is accepted per pass; any others keep the listener readable for the next
        // poll().
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // The server socket stays blocking until it is connected, so connect() returns only
            // when the connection is made or has failed.
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(m_serverPort);
            if (server < 0
                || ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                // closeQuietly needs a variable it can reset, which these const descriptors are
                // not.
                int unused = server;
                closeQuietly(unused);
                unused = client;
                closeQuietly(unused);
                continue;
            }
            setNonBlocking(client);
            setNonBlocking(server);
            auto link = std::make_unique<Link>();
            // Each socket is both the source of one direction and the destination of the other.
            link->up.from = link->down.to = client;
            link->up.to = link->down.from = server;
            links.push_back(std::move(link));
        }
    }
    // Reached on stop or on a failed poll(); the listener and the pipe are left for the
    // destructor.
    for (const std::unique_ptr<Link> &link : links) {
        closeQuietly(link->up.from);
        closeQuietly(link->down.from);
    }
}
