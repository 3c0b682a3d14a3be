#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays the built program by keys with the Orca screen reader running, and checks what it says.

Run inside a private session bus of its own:

    dbus-run-session -- /usr/bin/python3 tests/orca_speech.py build/parvex

Everything it starts is its own, in a scratch folder: an X server (Xvfb), a PulseAudio server
with a null sink (speech-dispatcher finishes an utterance only once a sound server has taken
it), speech-dispatcher with espeak-ng, Orca with a settings folder and a home of its own, and
the program. Orca writes every utterance to its debug file on a "SPEECH OUTPUT" line with the
time; the program is driven with real keys (xdotool), and the pictures of the tiles are read
from the screen all along, so that what Orca said is set against what the screen showed then.

Catches: a cursor's tile not spoken with its row and column, a revealed number not spoken or
spoken more than a second after it shows, a number spoken before the tile shows it or after
it has turned back, a count in the title not spoken, and anything the program writes to its
standard error while the reader runs.
"""

import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30.0  # seconds for any one step
PROMPT = 1.0  # seconds from a number on the screen to its utterance, at most
SAMPLE_SLACK = 0.1  # seconds: the screen is read every few hundredths, and a read takes time
SPOKEN_PAUSE = 3.0  # seconds to let Orca speak after a step
SIDE = 50  # a tile's pixels
TILES = 36

BLACK, BLUE, DARK_BLUE = 0x000000, 0x0000FF, 0x0000C0
SPEECH = re.compile(r"^(\d\d):(\d\d):(\d\d\.\d+) - SPEECH OUTPUT: '(.*)' ?\{")
NUMBER_SAID = re.compile(r"Row ([1-6]), column ([1-6]), ([0-9]+)")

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


def fail(what):
    """A step that the rest cannot do without: the test ends here, failed."""
    check(False, what)
    print("%d passed, %d failed" % (passed, len(failures)), flush=True)
    return 1


def tile_origin(i):
    return 16 + 56 * (i % 6), 16 + 56 * (i // 6)


def seconds_of_day(t):
    moment = datetime.datetime.fromtimestamp(t)
    return moment.hour * 3600 + moment.minute * 60 + moment.second + moment.microsecond / 1e6


def start_x_server(scratch):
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
    return server, ":" + number.decode().strip()


def wait_for(condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.05)


class Screen:
    """The program's window as the X server shows it."""

    def __init__(self, display_name):
        from Xlib import X, display
        self.X = X
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self.origin = None

    def window_of(self, pid):
        atom = self.display.intern_atom("_NET_WM_PID")
        for window in self.root.query_tree().children:
            owner = window.get_full_property(atom, self.X.AnyPropertyType)
            if owner and owner.value[0] == pid and window.get_attributes().map_state == self.X.IsViewable:
                return window
        return None

    def tile(self, i):
        x, y = tile_origin(i)
        image = self.root.get_image(self.origin[0] + x, self.origin[1] + y, SIDE, SIDE, self.X.ZPixmap,
                                    0xFFFFFFFF)
        data = image.data
        return [[int.from_bytes(data[(r * SIDE + c) * 4:(r * SIDE + c) * 4 + 3], "little")
                 for c in range(SIDE)] for r in range(SIDE)]


def shows_number(p):
    resting = p[25][1] != BLACK and p[25][48] != BLACK
    return resting and p[25][8] == DARK_BLUE and any(
        p[y][x] != DARK_BLUE for y in range(10, 40) for x in range(10, 40))


class Watch:
    """The pictures of the tiles turned so far, read again and again: when each began and
    stopped showing a number, and which picture (equal numbers, equal pictures)."""

    def __init__(self, screen):
        self.screen = screen
        self.watched = set()
        self.shown = {}  # tile: its picture while it shows a number
        self.spans = {}  # tile: [[from, until or None], ...], times of time.time()

    def add(self, i):
        self.watched.add(i)
        self.spans.setdefault(i, [])

    def sample(self):
        for i in sorted(self.watched):
            picture = self.screen.tile(i)
            now = time.time()
            spans = self.spans[i]
            if shows_number(picture):
                self.shown[i] = picture
                if not spans or spans[-1][1] is not None:
                    spans.append([now, None])
            elif spans and spans[-1][1] is None:
                spans[-1][1] = now

    def showing(self, i):
        return bool(self.spans.get(i)) and self.spans[i][-1][1] is None

    def run_until(self, condition, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            self.sample()
            if condition() or time.monotonic() > deadline:
                return condition()
            time.sleep(0.01)

    def run_for(self, seconds):
        deadline = time.monotonic() + seconds
        self.run_until(lambda: time.monotonic() > deadline, seconds + 1)


def utterances(log_path):
    said = []
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            match = SPEECH.match(line)
            if match:
                at = int(match.group(1)) * 3600 + int(match.group(2)) * 60 + float(match.group(3))
                said.append((at, match.group(4)))
    return said


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else ""
    if not program or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("usage: dbus-run-session -- /usr/bin/python3 orca_speech.py <path of parvex>")
        return 2
    scratch = tempfile.mkdtemp(prefix="parvex-orca-")
    processes = []
    try:
        return run(program, scratch, processes)
    finally:
        # Last started, first ended; each by its own id.
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)
        if os.environ.get("PARVEX_KEEP_SCRATCH"):
            print("scratch kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def run(program, scratch, processes):
    runtime = os.path.join(scratch, "run")
    home = os.path.join(scratch, "home")
    os.mkdir(runtime, 0o700)
    os.mkdir(home, 0o700)
    server, display_name = start_x_server(scratch)
    processes.append(server)
    if display_name == ":":
        return fail("Xvfb named no display")
    environment = dict(os.environ, DISPLAY=display_name, XDG_RUNTIME_DIR=runtime, HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    environment.pop("WAYLAND_DISPLAY", None)

    # The sound server that speech-dispatcher plays the speech into.
    pulse_socket = os.path.join(scratch, "pulse")
    processes.append(subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
         "-L", "module-null-sink sink_name=out", "-L",
         "module-native-protocol-unix auth-anonymous=1 socket=" + pulse_socket],
        env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    environment["PULSE_SERVER"] = "unix:" + pulse_socket
    if not wait_for(lambda: subprocess.run(["pactl", "info"], env=environment, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL).returncode == 0):
        return fail("the sound server answers")

    # Speech-dispatcher on its own socket in the runtime folder, where Orca looks for it, and
    # never ending by itself while the test runs.
    speechd_socket = os.path.join(runtime, "speech-dispatcher", "speechd.sock")
    os.makedirs(os.path.dirname(speechd_socket), 0o700)
    processes.append(subprocess.Popen(
        ["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method", "unix_socket",
         "--socket-path", speechd_socket, "--pid-file", os.path.join(runtime, "speechd.pid"),
         "--log-dir", os.path.join(scratch, "speechd-log")],
        env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if not wait_for(lambda: os.path.exists(speechd_socket)):
        return fail("speech-dispatcher made its socket")

    prefs = os.path.join(scratch, "orca")
    os.mkdir(prefs)
    log_path = os.path.join(scratch, "orca.log")
    orca = subprocess.Popen(["orca", "-u", prefs, "--debug-file=" + log_path], env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(orca)
    # Orca is up once it has said so (its debug file is written in blocks: the line may show
    # only with the next block, so the program's start below does not wait for it).
    time.sleep(2)

    errors_path = os.path.join(scratch, "parvex.stderr")
    with open(errors_path, "wb") as errors:
        game = subprocess.Popen([program], env=dict(environment, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy"),
                                stdout=subprocess.DEVNULL, stderr=errors)
    processes.append(game)
    screen = Screen(display_name)
    window = wait_for(lambda: screen.window_of(game.pid))
    if not window:
        return fail("the program shows its window")
    coordinates = screen.root.translate_coords(window, 0, 0)
    screen.origin = (coordinates.x, coordinates.y)
    watch = Watch(screen)

    def key(name):
        subprocess.run(["xdotool", "key", name], env=environment, check=True)

    # The window takes the keyboard, as a window manager would give it, once it has settled: on
    # a loaded machine the program's first passes of its event loop, and Orca's look at the new
    # window, may otherwise still be under way when the focus comes.
    watch.run_for(SPOKEN_PAUSE)
    window.set_input_focus(screen.X.RevertToParent, screen.X.CurrentTime)
    screen.display.sync()
    watch.run_for(SPOKEN_PAUSE)

    # Turns along the top row: two disks a turn until one pair has matched or not; the cursor
    # moves to each by the arrow key, and Space turns it.
    cursor = 0
    turned = []
    mismatched = None
    while mismatched is None and cursor < 5:
        pair = []
        for _ in range(2):
            key("Right")
            cursor += 1
            watch.run_for(1.0)
            watch.add(cursor)
            key("space")
            if not watch.run_until(lambda: watch.showing(cursor)):
                return fail("tile %d shows a number after Space" % cursor)
            pair.append(cursor)
            watch.run_for(SPOKEN_PAUSE)
        turned.append(pair)
        if watch.shown[pair[0]] != watch.shown[pair[1]]:
            mismatched = pair
            if not watch.run_until(lambda: not watch.showing(pair[0]) and not watch.showing(pair[1])):
                return fail("a mismatched pair turned back")
            watch.run_for(SPOKEN_PAUSE)
    presses = sum(len(pair) for pair in turned)

    # The icon, through the focus stops: "New Game", "Exit", the icon; Space shows the count.
    for _ in range(3):
        key("Tab")
        watch.run_for(0.5)
    key("space")
    watch.run_for(SPOKEN_PAUSE)
    key("ctrl+q")
    try:
        status = game.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "Ctrl+Q ends the program with status 0 (%r)" % status)
    # Orca writes the rest of its debug file as it ends.
    orca.send_signal(signal.SIGTERM)
    try:
        orca.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        pass

    said = utterances(log_path)
    for at, text in said:
        print("      Orca at %s: %s" % (datetime.timedelta(seconds=round(at, 3)), text), flush=True)
    texts = [text for _, text in said]

    def spoken(pattern):
        return [(at, text) for at, text in said if re.search(pattern, text)]

    check(spoken(r"^Row 1, column 1, face down push button"), "the first cursor's disk is spoken by its row and column")
    check(spoken(r"^Row 1, column 2, face down push button"), "the cursor's disk is spoken when an arrow moves it")

    # Each number: spoken once it shows, within a second of showing, and never otherwise.
    for i in sorted(watch.spans):
        row, column = i // 6 + 1, i % 6 + 1
        first_shown = watch.spans[i][0][0] if watch.spans[i] else None
        number_said = [(at, text) for at, text in said
                       if any(int(r) == row and int(c) == column for r, c, _ in NUMBER_SAID.findall(text))]
        if not check(first_shown is not None and number_said,
                     "the number of row %d, column %d is spoken" % (row, column)):
            continue
        delay = number_said[0][0] - seconds_of_day(first_shown)
        check(delay <= PROMPT, "spoken %.3f s after it showed: %r" % (delay, number_said[0][1]))
    for at, text in said:
        for r, c, number in NUMBER_SAID.findall(text):
            i = (int(r) - 1) * 6 + int(c) - 1
            shown_then = any(seconds_of_day(start) - SAMPLE_SLACK <= at
                             and (until is None or at <= seconds_of_day(until) + SAMPLE_SLACK)
                             for start, until in watch.spans.get(i, []))
            check(shown_then, "said while the disk showed its number: %r" % text)

    if mismatched:
        a, b = mismatched
        for i in (b, a):
            back = spoken(r"^notification Row 1, column %d, face down" % (i + 1))
            back = [(at, text) for at, text in back if at >= seconds_of_day(watch.spans[i][0][1]) - SAMPLE_SLACK]
            check(back, "row 1, column %d is spoken face down again once it has turned back: %r"
                  % (i + 1, back[0][1] if back else None))
    else:
        check(False, "a mismatched pair was played (%r)" % turned)
    check(spoken(r"You clicked %d times" % presses), "the count is spoken after the icon: \"You clicked %d times\""
          % presses)

    with open(errors_path, encoding="utf-8", errors="replace") as errors:
        stderr = errors.read()
    check(not stderr.strip(), "the program wrote nothing to its standard error (%r)" % stderr[:300])
    print("%d passed, %d failed" % (passed, len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
