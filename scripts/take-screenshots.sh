#!/usr/bin/env bash
# Takes the README's screenshots again under Xvfb: the window at 100 % on a
# 1280×900 screen, then the whole screen of a 1280×800 laptop at 200 %.
# Needs a build with the GUI and the tests (default ./build), xvfb-run and
# ffmpeg; the pictures are optimised with optipng when it is installed.
# Usage: scripts/take-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/screenshots
cmake --build "$build" --target take_screenshots
tool=$build/tests/ui/take_screenshots

export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR
xvfb-run -a -s "-screen 0 1280x900x24" "$tool" "$out"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1280x800x24" "$tool" --screen scale2_1280x800 "$out"

if command -v optipng >/dev/null; then
    optipng -quiet -o5 -strip all "$out"/*.png
fi
ls -l "$out"
