#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays the built program as a screen reader user would: through AT-SPI alone.

Run inside a private session bus of its own, with Debian's Python (where pyatspi lives):

    dbus-run-session -- /usr/bin/python3 tests/screen_reader.py build/parvex [weston]

It starts an X server of its own (Xvfb) and the program on it with Qt's accessibility bridge
on; or, with "weston", a Wayland compositor (weston) inside that X server and the program on
Qt's Wayland platform, in the window frame the program draws itself there. It finds the
program on the accessibility bus, and then plays only through what a screen
reader uses: it reads roles, names and states, hears events, and calls press actions. After
every step it checks the names against the pixels that the X server shows where the reader
says each tile is. It ends the program through the press action of "Exit".

Catches: controls without a press action or a press action that does not act, a window that
is no frame or does not announce its title, a cursor's tile that is not the focus, a name
that gives a face-down tile's number away or disagrees with the picture, and a way out that
does not end the program with status 0.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30.0  # seconds for any one step: a flip may wait for the display at every frame
STEADY = 0.1  # seconds a picture must stay the same to count
TILES = 36
SIDE = 50  # a tile's pixels

BLACK, BLUE, DARK_BLUE = 0x000000, 0x0000FF, 0x0000C0
FACE_DOWN_NAME = re.compile(r"^Row ([1-6]), column ([1-6]), face down$")
FACE_UP_NAME = re.compile(r"^Row ([1-6]), column ([1-6]), ([1-9][0-9]?)$")

failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
        print("PASS  " + what, flush=True)
    else:
        failures.append(what)
        print("FAIL  " + what, flush=True)
    return condition


def fatal(what):
    failures.append(what)
    print("FAIL  " + what, flush=True)
    raise SystemExit(finish())


def finish():
    print("%d passed, %d failed" % (passed, len(failures)), flush=True)
    return 1 if failures else 0


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            byte = pipe.read(1)
            if not byte:
                break
            number += byte
    if not number.strip():
        server.kill()
        fatal("Xvfb named no display")
    return server, ":" + number.decode().strip()


WESTON_OUTPUT = (1000, 740)  # smaller than the X screen, so that the pointer can leave it
OUTSIDE_WESTON = (1012, 20)


def start_weston(display_name, runtime):
    """Weston on its X11 back end inside the X server, on a socket in runtime; its output
    shows at the top left of the screen."""
    socket = os.path.join(runtime, "wayland-parvex")
    weston = subprocess.Popen(
        ["weston", "--backend=x11-backend.so", "--width=%d" % WESTON_OUTPUT[0], "--height=%d" % WESTON_OUTPUT[1],
         "--no-config", "--idle-time=0", "--socket=wayland-parvex"],
        env=dict(os.environ, DISPLAY=display_name, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(socket) and weston.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(1)  # its desktop shell draws the desktop
    return weston, socket


class Screen:
    """Pixels as the X server shows them, read from the root window."""

    def __init__(self, display_name):
        from Xlib import X, display
        self.X = X
        self.display = display.Display(display_name)
        self.root = self.display.screen().root

    def find(self, corners):
        """Where the top left of a set of tiles' top left corners (x, y) falls on the screen
        so that each shows a face-down disk at rest, or None."""
        places = [(x + SIDE // 2, y + SIDE // 2) for x, y in corners]
        geometry = self.root.get_geometry()
        width, height = geometry.width, geometry.height
        data = self.root.get_image(0, 0, width, height, self.X.ZPixmap, 0xFFFFFFFF).data

        def pixel(x, y):
            if 0 <= x < width and 0 <= y < height:
                return int.from_bytes(data[(y * width + x) * 4:(y * width + x) * 4 + 3], "little")
            return None

        first_x, first_y = places[0]
        for y in range(height):
            row = y * width * 4
            x = 0
            while x < width:
                at = data.find(b"\xff\x00\x00", row + x * 4, row + width * 4)
                if at < 0:
                    break
                if (at - row) % 4:
                    x = (at - row) // 4 + 1
                    continue
                x = (at - row) // 4
                origin = (x - first_x, y - first_y)
                if all(pixel(origin[0] + px, origin[1] + py) == BLUE for px, py in places) and all(
                        pixel(origin[0] + cx + 25, origin[1] + cy) == BLACK
                        and pixel(origin[0] + cx + 25, origin[1] + cy + 1) not in (None, BLACK)
                        and pixel(origin[0] + cx, origin[1] + cy + 25) not in (None, BLACK)
                        for cx, cy in corners):
                    return origin
                x += 1
        return None

    def grab(self, x, y, width, height):
        image = self.root.get_image(x, y, width, height, self.X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        return [[int.from_bytes(data[(row * width + col) * 4:(row * width + col) * 4 + 3], "little")
                 for col in range(width)] for row in range(height)]

    def window_of(self, pid):
        atom = self.display.intern_atom("_NET_WM_PID")
        for window in self.root.query_tree().children:
            owner = window.get_full_property(atom, self.X.AnyPropertyType)
            if owner and owner.value[0] == pid and window.get_attributes().map_state == self.X.IsViewable:
                return window
        return None

    def focus(self, window):
        # What a window manager does for the window the user picks.
        window.set_input_focus(self.X.RevertToParent, self.X.CurrentTime)
        self.display.sync()


def is_resting(p):
    return p[25][1] != BLACK and p[25][48] != BLACK


def has_ink_inside(p, fill):
    return any(p[y][x] != fill for y in range(10, 40) for x in range(10, 40))


def shows_face_down(p):
    return is_resting(p) and p[25][8] == BLUE and not has_ink_inside(p, BLUE)


def shows_number(p):
    return is_resting(p) and p[25][8] == DARK_BLUE and has_ink_inside(p, DARK_BLUE)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else ""
    if not program or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("usage: dbus-run-session -- /usr/bin/python3 screen_reader.py <path of parvex>")
        return 2

    on_weston = len(sys.argv) > 2 and sys.argv[2] == "weston"
    server, display_name = start_x_server()
    processes = [server]
    runtime = tempfile.mkdtemp(prefix="parvex-reader-")
    try:
        if on_weston:
            weston, socket = start_weston(display_name, runtime)
            processes.append(weston)
            if not os.path.exists(socket):
                fatal("weston made no socket")
            environment = dict(os.environ, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=socket, XDG_RUNTIME_DIR=runtime,
                               XDG_SESSION_TYPE="wayland", SDL_AUDIODRIVER="dummy",
                               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            environment.pop("DISPLAY", None)
        else:
            environment = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
                               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        game = subprocess.Popen([program], env=environment)
        processes.append(game)
        return play(game, Screen(display_name), display_name if on_weston else None)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.kill()
                process.wait(10)
        shutil.rmtree(runtime, ignore_errors=True)


def play(game, screen, weston_display):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
    import pyatspi

    context = GLib.MainContext.default()

    def pump():
        while context.iteration(False):
            pass

    def wait_until(condition, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            pump()
            result = condition()
            if result or time.monotonic() > deadline:
                return result
            time.sleep(0.01)

    # The program on the accessibility bus: its application, and its window as a frame.
    def find_app():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == game.pid:
                return app
        return None

    app = wait_until(find_app)
    if not app:
        fatal("the program never showed up on the accessibility bus")
    # Every read goes to the program: nothing answered from a cache that an event may not yet
    # have brought up to date.
    app.set_cache_mask(Atspi.Cache.NONE)
    frame = wait_until(lambda: next((c for c in app if c is not None and c.getRole() == pyatspi.ROLE_FRAME), None))
    if not frame:
        fatal("the program's window is not a frame")
    check(frame.name == "Parvex", "the frame is named by the title \"Parvex\" (%r)" % frame.name)

    # What the reader hears: the event and its object. Names are read at the checks, not here:
    # a read waits for the program's next event pump, and there is none in the half second in
    # which a mismatched pair stays up.
    heard = []

    def hear(event):
        heard.append((event.type, event.source))

    pyatspi.Registry.registerEventListener(hear, "focus:", "object:property-change:accessible-name")

    # The controls are the frame's children; under a frame the program draws itself, the
    # children of the frame's unnamed client area.
    tiles = {}
    controls = {}
    children = list(frame)
    if weston_display:
        clients = [c for c in children if c is not None and c.getRole() == pyatspi.ROLE_FILLER]
        check(len(clients) == 1 and not clients[0].name, "the frame holds one unnamed client area")
        children = list(clients[0]) if clients else []
    for child in children:
        name = child.name
        match = FACE_DOWN_NAME.match(name)
        if match:
            tiles[(int(match.group(1)) - 1) * 6 + int(match.group(2)) - 1] = child
        else:
            controls[name] = child
    check(len(tiles) == TILES and all(t.getRole() == pyatspi.ROLE_PUSH_BUTTON for t in tiles.values()),
          "36 push buttons named by their position, face down")

    def press(accessible):
        actions = accessible.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if "Press" not in names:
            return False
        return actions.doAction(names.index("Press"))

    for name in ("New Game", "Exit", "Parvex icon"):
        control = controls.get(name)
        check(control is not None and control.getRole() == pyatspi.ROLE_PUSH_BUTTON
              and "Press" in [control.queryAction().getName(i) for i in range(control.queryAction().nActions)],
              "\"%s\" is a push button with a press action" % name)

    # Where the reader says each tile is, and what the screen shows there. A Wayland client
    # knows no place of its window on the screen: there the tiles are where the reader says
    # within the window, and the window where the screen shows the dealt board.
    if weston_display:
        extents = {i: tiles[i].queryComponent().getExtents(pyatspi.WINDOW_COORDS) for i in range(TILES)}
        origin = wait_until(lambda: screen.find([(extents[i].x, extents[i].y) for i in range(TILES)]))
        if not origin:
            fatal("the dealt board is nowhere on the screen where the reader puts its tiles")
    else:
        extents = {i: tiles[i].queryComponent().getExtents(pyatspi.DESKTOP_COORDS) for i in range(TILES)}
        origin = (0, 0)

    def picture(i):
        e = extents[i]
        return screen.grab(origin[0] + e.x, origin[1] + e.y, SIDE, SIDE)

    def steady_picture(i, state):
        """The tile's picture once it has stayed in the state a while, or None in time."""
        last, since = None, None
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            pump()
            now = picture(i)
            if state(now):
                if now != last:
                    last, since = now, time.monotonic()
                elif time.monotonic() - since >= STEADY:
                    return now
            else:
                last = None
            time.sleep(0.01)
        return None

    def names_agree_with_pictures(when):
        """Every name against the pixels shown for its tile; equal numbers, equal pictures."""
        by_number = {}
        for i in range(TILES):
            name, shown = tiles[i].name, picture(i)
            up = FACE_UP_NAME.match(name)
            position = "Row %d, column %d" % (i // 6 + 1, i % 6 + 1)
            if not name.startswith(position + ", "):
                return check(False, "%s: tile %d named %r" % (when, i, name))
            if up:
                if not shows_number(shown):
                    return check(False, "%s: %r, but the tile shows no number" % (when, name))
                by_number.setdefault(up.group(3), []).append(shown)
            elif not (FACE_DOWN_NAME.match(name) and shows_face_down(shown)):
                return check(False, "%s: %r, but the tile shows a number or is turning" % (when, name))
        pictures_agree = all(all(p == ps[0] for p in ps) for ps in by_number.values())
        distinct = len({str(ps[0]) for ps in by_number.values()}) == len(by_number)
        return check(pictures_agree and distinct,
                     "%s: every name agrees with its tile's picture (%d face up)" % (
                         when, sum(len(ps) for ps in by_number.values())))

    # The window takes the keyboard; the cursor's tile, the top left one, is the focus.
    if weston_display:
        for i in range(TILES):
            if not steady_picture(i, shows_face_down):
                fatal("tile %d not face down at start" % i)

        def xdotool(*command):
            subprocess.run(["xdotool"] + [str(word) for word in command],
                           env=dict(os.environ, DISPLAY=weston_display), check=True)
            time.sleep(0.2)

        # A click on the title bar, as a user gives a window the keyboard; weston's pointer is
        # set exactly only as it enters its output, so it leaves first.
        frame_extents = frame.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        xdotool("mousemove", *OUTSIDE_WESTON)
        xdotool("mousemove", origin[0] + frame_extents.x + 60, origin[1] + frame_extents.y + 15)
        xdotool("click", 1)
        # Weston gave the window the keyboard as it showed, before anything listened: Tab
        # takes the focus round the window's stops and back to the board.
        for _ in range(4):
            xdotool("key", "Tab")
    else:
        window = wait_until(lambda: screen.window_of(game.pid))
        if not window:
            fatal("the program mapped no window")
        for i in range(TILES):
            if not steady_picture(i, shows_face_down):
                fatal("tile %d not face down at start" % i)
        screen.focus(window)
    check(wait_until(lambda: tiles[0].getState().contains(pyatspi.STATE_FOCUSED)),
          "the top left tile has the focus once the window has the keyboard")
    check(wait_until(lambda: any(t == "focus:" and source == tiles[0] for t, source in heard)),
          "and the reader heard so")
    names_agree_with_pictures("at start")

    # Turns through press actions alone, with a perfect memory of the names heard, until one
    # pair has matched and one has not.
    numbers = {}
    found = set()
    presses = 0
    matched = mismatched = False

    def reveal(i):
        nonlocal presses
        heard.clear()
        if not press(tiles[i]):
            fatal("tile %d has no press action, or it failed" % i)
        presses += 1
        shown = steady_picture(i, shows_number)
        if not shown:
            fatal("tile %d shows no number after its press action" % i)
        name = tiles[i].name
        up = FACE_UP_NAME.match(name)
        if not up:
            fatal("tile %d shows its number, but is named %r" % (i, name))
        numbers[i] = up.group(3)
        check(tiles[i].getState().contains(pyatspi.STATE_FOCUSED), "the pressed tile %d has the focus" % i)
        check(wait_until(lambda: any(t == "object:property-change:accessible-name" and source == tiles[i]
                                     for t, source in heard)), "its turning over was heard")

    def unknown(but=None):
        return next((j for j in range(TILES) if j not in numbers and j != but), None)

    def known_partner(i):
        return next((j for j, n in numbers.items() if j != i and j not in found and n == numbers[i]), None)

    while not (matched and mismatched) and len(found) < TILES:
        first = next((j for j in numbers if j not in found and known_partner(j) is not None), None)
        if first is None:
            first = unknown()
        reveal(first)
        second = known_partner(first)
        if second is None:
            second = unknown(first)
        reveal(second)
        if numbers[first] == numbers[second]:
            found.update((first, second))
            matched = True
            names_agree_with_pictures("after a pair matched")
            continue
        mismatched = True
        for j in (first, second):
            if not wait_until(lambda: FACE_DOWN_NAME.match(tiles[j].name)) or not steady_picture(j, shows_face_down):
                fatal("tile %d did not turn back after a mismatch" % j)
        names_agree_with_pictures("after a mismatch turned back")
    check(matched and mismatched, "a matching and a mismatched turn were played (%d presses)" % presses)

    # A press action on a tile that takes no press does nothing.
    some_found = next(iter(found))
    before = [tiles[j].name for j in range(TILES)]
    press(tiles[some_found])
    deadline = time.monotonic() + 0.5
    wait_until(lambda: time.monotonic() > deadline)
    check([tiles[j].name for j in range(TILES)] == before and shows_number(picture(some_found)),
          "a found tile's press action changes nothing")

    # The icon's press action puts the count in the title, and the reader hears the frame's name.
    heard.clear()
    press(controls["Parvex icon"])
    title = "You clicked %d times" % presses
    check(wait_until(lambda: frame.name == title), "the frame's name follows the title: %r" % frame.name)
    check(wait_until(lambda: any(t == "object:property-change:accessible-name" and source == frame
                                 for t, source in heard)), "the title's change was heard")

    # New Game deals again: every name face down, every tile shows it.
    press(controls["New Game"])
    check(wait_until(lambda: frame.name == "Parvex"), "New Game's press action brings the title back")
    check(wait_until(lambda: all(FACE_DOWN_NAME.match(tiles[i].name) for i in range(TILES))),
          "after New Game every tile is named face down")
    for i in range(TILES):
        steady_picture(i, shows_face_down)
    names_agree_with_pictures("after New Game")

    # Exit's press action ends the program, with status 0. The program ends at once, and may
    # be gone before its answer to the call has left it.
    try:
        press(controls["Exit"])
    except GLib.GError as error:
        print("      the answer to Exit's press action: %s" % error.message, flush=True)
    try:
        status = game.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "Exit's press action ends the program with status 0 (%r)" % status)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
