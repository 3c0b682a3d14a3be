#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a built tree and checks it as a player's machine would get
# it: what it holds, what it depends on (found by dpkg-shlibdeps, all installable here), its
# desktop entry and metainfo under their validators. Then it unpacks the package into a
# scratch root and starts the program the way the desktop entry says, on an X server of its
# own: the window must show, titled "Parvex" and 361 x 403, and a click on "Exit" must end the
# program cleanly.
#
# usage: package_test.sh <build directory>
set -euo pipefail

build=$(cd "$1" && pwd)
app_id=io.github.parvex.Parvex
work=$(mktemp -d)
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "-- Building the package"
if ! (cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
fi
deb=$(echo "$work"/cpack/*.deb)
[ -f "$deb" ] || fail "no package in $work/cpack"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"

# dpkg-shlibdeps gives each linked library's package with the lowest version it needs.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsdl2-2.0-0 libsdl2-mixer-2.0-0; do
    [[ ", $depends" == *", $package (>= "* ]] || fail "Depends lacks $package"
done
[[ ", $depends," == *", qt6-qpa-plugins,"* ]] || fail "Depends lacks the Qt platform plugins"
[ "$recommends" = fonts-liberation2 ] || fail "Recommends is '$recommends'"

# Every dependency is a real package that is already installed: apt would add nothing.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt cannot install the package"
}
extra=$(grep '^Inst ' "$work/apt.log" | grep -v '^Inst parvex ' || true)
[ -z "$extra" ] || fail "installing would also bring: $extra"

echo "-- Unpacking into a scratch root"
dpkg -x "$deb" "$work/root"
usr=$work/root/usr
[ -x "$usr/bin/parvex" ] || fail "no usr/bin/parvex"
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
for size in 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG"
done

echo "-- Starting the installed program on an X server of its own"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = parvex ] || fail "the desktop entry runs '$exec_line'"
PATH="$usr/bin:$PATH" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy $exec_line >"$work/parvex.log" 2>&1 &
program=$!
started+=($program)

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Parvex$' | head -n1) || true
[ -n "$window" ] || fail "no window titled Parvex: $(cat "$work/parvex.log")"
[ "$(xdotool getwindowname "$window")" = Parvex ] || fail "title '$(xdotool getwindowname "$window")'"
geometry=$(xwininfo -id "$window")
grep -q 'Width: 361$' <<<"$geometry" || fail "window is not 361 wide: $geometry"
grep -q 'Height: 403$' <<<"$geometry" || fail "window is not 403 high: $geometry"
# The desktop entry's StartupWMClass names the window's class, so a shell can match them.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"" || fail "WM_CLASS is not $wm_class"
echo "window $window: Parvex, 361 x 403, class $wm_class"

# "Exit" sits at (16, 376) and is 22 x 13 pixels.
xdotool mousemove --window "$window" 27 382 click 1
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program is still running 10 s after a click on Exit"
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/parvex.log")"
echo "closed by Exit with status 0"
echo "package test passed"
