#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Parvex team
# SPDX-License-Identifier: GPL-3.0-or-later
# A packager's configuration, -DBUILD_TESTING=OFF, needs nothing that only the tests use: it
# passes with the X11 and XTEST headers, Qt Test, Python and the benchmark library made
# unfindable, and it makes no target but the program, its libraries and what it installs.
# (Configuring only: building the same sources again would double the suite's time.)
#
# usage: packagers_configure.sh <source directory>
set -euo pipefail

source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# CMake's file API describes every target the configuration makes, with its kind and folder.
mkdir -p "$work/build/.cmake/api/v1/query"
touch "$work/build/.cmake/api/v1/query/codemodel-v2"

# A find_package() of a disabled package fails the configuration when it is REQUIRED, and
# finds nothing otherwise.
if ! cmake -S "$source" -B "$work/build" -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    fail "cannot configure with -DBUILD_TESTING=OFF without the tests' packages"
fi

# Lines of "<kind> <name> <folder>", one a target.
python3 - "$work/build/.cmake/api/v1/reply" >"$work/targets.txt" <<'PYTHON'
import json, pathlib, sys
for reply in sorted(pathlib.Path(sys.argv[1]).glob('target-*.json')):
    target = json.loads(reply.read_text())
    print(target['type'], target['name'], target['paths']['source'])
PYTHON
cat "$work/targets.txt"
[ -s "$work/targets.txt" ] || fail "the file API described no target"
# The program and the icon tool are the only programs; nothing comes from tests/ or bench/.
programs=$(awk '$1 == "EXECUTABLE" { print $2 }' "$work/targets.txt" | sort | tr '\n' ' ')
[ "$programs" = "parvex parvex_make_icons " ] || fail "a packager's build makes the programs: $programs"
from_tests=$(awk '$3 ~ /^(tests|bench)(\/|$)/ { print $2 }' "$work/targets.txt")
[ -z "$from_tests" ] || fail "a packager's build makes targets of the tests or benchmarks: $from_tests"
echo "configured with -DBUILD_TESTING=OFF, programs: $programs"
