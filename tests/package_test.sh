#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a built tree and checks it as a distribution and a player's
# machine would get it: lintian finds no error and no warning; its dependencies are found by
# dpkg-shlibdeps and all installable here; its copyright file, changelog, manual page, desktop
# entry, metainfo and icons are what they must be, the scalable icon drawn to the design by
# both renderers. Then it unpacks the package into a scratch root and starts the program the
# way the desktop entry says, on an X server of its own: the window must show, titled "Parvex"
# and 361 x 403, and a click on "Exit" must end the program cleanly. Last, a user's
# `cmake --install` into a prefix of its own must name its own program.
#
# The package is unpacked, not installed: a real install needs root, changes the machine that
# runs the suite for everyone on it, and would collide with a second run at the same time.
# What a real install adds is apt's view of the dependencies, which is checked with a dry run.
#
# usage: package_test.sh <build directory> <the icons test, tst_icons>
set -euo pipefail

build=$(cd "$1" && pwd)
icons_test=$2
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
# Under a strict umask, as some packagers build: the package's modes must not depend on it.
if ! (umask 0027 && cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not build the package"
fi
deb=$(echo "$work"/cpack/*.deb)
[ -f "$deb" ] || fail "no package in $work/cpack"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Version: $version"
echo "Depends: $depends"
echo "Recommends: $recommends"

echo "-- lintian"
# Every tag is shown; an error or a warning fails. (lintian says that root should not run it.)
lintian_status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (status $lintian_status)"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian reported an error or a warning"

# dpkg-shlibdeps gives each linked library's package with the lowest version it needs.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsdl2-2.0-0 libsdl2-mixer-2.0-0; do
    [[ ", $depends" == *", $package (>= "* ]] || fail "Depends lacks $package"
done
[[ ", $depends," == *", qt6-qpa-plugins,"* ]] || fail "Depends lacks the Qt platform plugins"
# A program that waits for Wayland's frame callbacks (it links libwayland-client) reaches them
# through Qt's platform header, which holds for one Qt release only: it depends on exactly the
# Qt installed here, which it was built against, by the name that Debian's Qt provides.
qt_abi=$(dpkg-query -W -f '${Provides}' libqt6core6 | tr ',' '\n' | sed -n 's/^ *\(qt6-base-abi (= [^)]*)\) *$/\1/p')
[ -n "$qt_abi" ] || fail "the installed Qt provides no qt6-base-abi"
needed=$(readelf -d "$build/parvex")
if grep -q 'NEEDED.*\[libwayland-client\.so' <<<"$needed"; then
    [[ ", $depends," == *", $qt_abi,"* ]] || fail "Depends lacks $qt_abi, the Qt the program was built against"
else
    [[ ", $depends" != *", qt6-base-abi "* ]] || fail "Depends names a Qt version, but the program uses no platform header"
fi
# The labels' font, and Qt's Wayland plugin, which a Wayland session needs to run the game
# natively and which no dependency brings.
[ "$recommends" = "fonts-liberation2, qt6-wayland" ] || fail "Recommends is '$recommends'"
for package in fonts-liberation2 qt6-wayland; do
    apt-cache show "$package" >/dev/null 2>&1 || fail "apt knows no package $package"
done

# Every dependency is a real package that is already installed: apt would add nothing.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt cannot install the package"
}
extra=$(grep '^Inst ' "$work/apt.log" | grep -v '^Inst parvex ' || true)
[ -z "$extra" ] || fail "installing would also bring: $extra"

echo "-- Unpacking into a scratch root"
dpkg -x "$deb" "$work/root"
root=$work/root
usr=$root/usr
program=/usr/games/parvex
[ -x "$root$program" ] || fail "no $program"
[ ! -e "$usr/bin" ] || fail "a game has nothing in /usr/bin: $(ls "$usr/bin")"
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
doc=$usr/share/doc/parvex
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"

echo "-- The installed icons"
for size in 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG"
done
scalable=$usr/share/icons/hicolor/scalable/apps/$app_id.svg
file "$scalable" | grep -q "SVG Scalable Vector Graphics image" || fail "$scalable is not an SVG"
# The icons test on the installed theme: the picture, and the drawing rendered by Qt SVG and
# by librsvg, against the design.
PARVEX_ICON_THEME_DIR=$usr/share/icons/hicolor QT_QPA_PLATFORM=offscreen "$icons_test" -silent ||
    fail "the installed icons"

echo "-- The copyright file"
# Machine-readable (DEP-5), naming the licence and where Debian keeps its full text.
copyright=$doc/copyright
[ -f "$copyright" ] || fail "no $copyright"
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
awk '/^Files: \*$/ { files = 1 } files && /^License: / { print $2; exit }' "$copyright" |
    grep -qx 'GPL-3.0-or-later' || fail "the copyright file does not license Files: * under GPL-3.0-or-later"
grep -q '^License: GPL-3.0-or-later$' "$copyright" || fail "the copyright file lacks the licence's paragraph"
for text in $(grep -o '/usr/share/common-licenses/[A-Za-z0-9.-]*' "$copyright"); do
    [ -f "$text" ] || fail "the copyright file points at $text, which is not there"
done
grep -q '/usr/share/common-licenses/GPL-3"' "$copyright" || fail "the copyright file does not point at GPL-3"
# The metainfo's own licence is the one the copyright file gives it.
metadata_license=$(sed -n 's|.*<metadata_license>\(.*\)</metadata_license>.*|\1|p' "$metainfo")
grep -A2 "^Files: .*$app_id.metainfo.xml" "$copyright" | grep -qx "License: $metadata_license" ||
    fail "the copyright file does not give the metainfo its licence $metadata_license"

echo "-- The changelog"
# A Debian changelog made from NEWS: its newest entry is this version, on the metainfo's date.
zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- >"$work/changelog.txt" || fail "dpkg-parsechangelog"
grep -qx "Version: $version" "$work/changelog.txt" || fail "the changelog's newest entry is not $version"
changelog_date=$(date -u -d "$(sed -n 's/^Date: //p' "$work/changelog.txt")" +%F)
grep -q "<release version=\"$version\" date=\"$changelog_date\">" "$metainfo" ||
    fail "the metainfo has no release $version of $changelog_date"

echo "-- The manual page"
manual=$usr/share/man/man6/parvex.6.gz
[ -f "$manual" ] || fail "no $manual"
# groff's warnings, as lintian asks for them, fail the page.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>"$work/man.err" >/dev/null ||
    fail "man could not format the page: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man warns: $(cat "$work/man.err")"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null | col -b >"$work/man.txt"
# What the game is, how it is played, its files, and that it takes no options.
lexgrog "$manual" | grep -q '"parvex - game of pairs' || fail "whatis does not read the page's NAME"
for section in NAME SYNOPSIS DESCRIPTION 'HOW TO PLAY' OPTIONS FILES; do
    grep -qx "$section" "$work/man.txt" || fail "the manual page has no $section"
done
sed -n '/^OPTIONS$/,/^FILES$/p' "$work/man.txt" | grep -q 'takes no options' || fail "the OPTIONS do not say none"
sed -n '/^FILES$/,/^ENVIRONMENT$/p' "$work/man.txt" | grep -qx " *$program" || fail "the FILES do not name $program"
grep -q "$version" "$work/man.txt" || fail "the manual page does not carry version $version"

echo "-- Starting the installed program on an X server of its own"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

# The menu runs the desktop entry's Exec, the program's full path, whatever the PATH.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "$program" ] || fail "the desktop entry runs '$exec_line'"
QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$root$exec_line" >"$work/parvex.log" 2>&1 &
pid=$!
started+=($pid)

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
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program is still running 10 s after a click on Exit"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/parvex.log")"
echo "closed by Exit with status 0"

echo "-- A user's install into a prefix of its own"
# A prefix with a blank and a quote: the desktop entry must quote the program's path.
prefix="$work/home of \"a\" user/.local"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install into $prefix"
}
user_desktop=$prefix/share/applications/$app_id.desktop
desktop-file-validate "$user_desktop" || fail "desktop-file-validate on the user's desktop entry"
# Exec quoted as the desktop entry's format says: '\\' for '\' in the value, then '\"' in quotes.
expected_exec="\"${prefix//\"/\\\\\"}/games/parvex\""
user_exec=$(sed -n 's/^Exec=//p' "$user_desktop")
[ "$user_exec" = "$expected_exec" ] || fail "the user's desktop entry runs '$user_exec', not '$expected_exec'"
[ -x "$prefix/games/parvex" ] || fail "no program in $prefix/games"
# Rendered whole first: grep -q would stop reading at the match, and under pipefail the page's
# writers, cut off, would fail the check.
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man6/parvex.6.gz" 2>/dev/null | col -b >"$work/user-man.txt"
grep -qxF "       $prefix/games/parvex" "$work/user-man.txt" || fail "the user's manual page does not name $prefix/games/parvex"
echo "package test passed"
