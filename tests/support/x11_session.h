// SPDX-FileCopyrightText: 2026 The Parvex team
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QObject;
struct _XDisplay; // Xlib's Display, named so that this header need not bring Xlib's macros in

// An X server of the test's own (Xvfb, 1024 x 768 at 24 bits, no window manager) on a display
// it picks itself, so that parallel runs cannot meet, and a connection to it that reads the
// program's windows and sends them real input through the XTEST extension. The server ends
// with the session.
class X11Session
{
public:
    using WindowId = unsigned long; // Xlib's Window
    using AtomId = unsigned long; // Xlib's Atom

    X11Session() = default;
    ~X11Session();
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    // Starts the server and connects; on failure Error() says why. With Tcp::On the server also
    // listens on its TCP port (6000 + its number), for a client that comes as over a network.
    enum class Tcp { Off, On };
    bool Start(Tcp tcp = Tcp::Off);
    QString Error() const { return m_error; }

    QString DisplayName() const { return m_displayName; } // ":N"
    quint16 TcpPort() const; // where a server started with Tcp::On listens
    _XDisplay *Connection() const { return m_display; }

    // The environment for a program on this display: Qt on X, SDL audio on its dummy driver.
    QProcessEnvironment ProgramEnvironment() const;

    // The mapped top-level window of process pid, if it has one yet.
    std::optional<WindowId> MappedWindowOf(qint64 pid) const;
    // Waits until process maps a window, ends, or the time is up.
    std::optional<WindowId> WaitForWindowOf(QProcess &process, int timeoutMs) const;

    // A window property of 32-bit items (which Xlib hands out as longs); empty when not set.
    std::vector<unsigned long> LongProperty(WindowId window, const char *name, AtomId type) const;
    std::vector<unsigned long> Cardinals(WindowId window, const char *name) const;
    QString Title(WindowId window) const; // _NET_WM_NAME, else WM_NAME
    QPoint Origin(WindowId window) const; // of the client area, on the screen

    // Pixels of the window's client area, as 0xRRGGBB.
    QImage Grab(WindowId window, QRect area) const; // null when the window cannot be read

    // A real press and release of button (1 left, 2 middle, 3 right) at a point of the screen:
    // the pointer moves there first. Returns once the server has taken the input.
    bool ClickOnScreen(QPoint at, unsigned int button = 1) const;
    // A real drag with the left button, from one point of the screen to another in steps.
    bool Drag(QPoint from, QPoint to) const;
    // Moves the pointer to a point of the screen, with no button.
    bool MovePointer(QPoint onScreen) const;
    // Gives the window the keyboard focus, as a window manager does for the window picked.
    bool Focus(WindowId window) const;
    // A real press and release of the key named by its keysym ("space", "Right", "q"), with
    // Control held down around it when control is true. Goes to the window with the focus;
    // returns once the server has taken the input.
    bool Key(const char *keysymName, bool control = false) const;

    WindowId Root() const;
    QSize ScreenSize() const;
    // A mapped top-level window of that name (WM_NAME), if there is one.
    std::optional<WindowId> WindowNamed(const QString &name) const;
    // What a window manager sends when the title bar's close button is clicked.
    bool RequestClose(WindowId window) const;
    void Raise(WindowId window) const;

private:
    bool fail(const QString &why);

    QProcess m_server;
    QString m_displayName;
    _XDisplay *m_display = nullptr;
    QString m_error;
};

// Makes a process the test starts end when the test ends, however it ends.
void EndWithTheTest(QProcess &process);

// Runs test under QtTest for a test of the built program: the first argument, unless it is an
// option, is the program's path; it goes to programPath and the rest to QtTest.
int ExecWithProgram(QObject *test, int argc, char *argv[], QString *programPath);

// QTEST_GUILESS_MAIN for a test of the built program, with ExecWithProgram.
#define PARVEX_PROGRAM_TEST_MAIN(TestClass, programPath)                                                     \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        TestClass test;                                                                                      \
        return ExecWithProgram(&test, argc, argv, &(programPath));                                           \
    }
