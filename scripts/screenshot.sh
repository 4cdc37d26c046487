#!/usr/bin/env bash
# Starts Kestra under Xvfb on the demo folder, selects the first search and its first
# picture as a user would, and saves a screenshot of the main window to docs/screenshot.png
# (or the file given as $1).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT="${1:-$ROOT/docs/screenshot.png}"
DEMO_DIR=/tmp/kestra-screenshot

scripts/demo.sh --prepare "$DEMO_DIR"
# xdotool clicks and finds the window; install it when it is missing.
if ! command -v xdotool >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get install -y -qq --no-install-recommends xdotool >/dev/null
fi

DISPLAY_NUMBER=97
while [ -e "/tmp/.X${DISPLAY_NUMBER}-lock" ]; do DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1)); done
export DISPLAY=":$DISPLAY_NUMBER"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
KESTRA_PID=""
cleanup() {
    [ -n "$KESTRA_PID" ] && kill "$KESTRA_PID" 2>/dev/null || true
    kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break || sleep 0.1
done

QT_QPA_PLATFORM=xcb "$DEMO_DIR/kestra" >/dev/null 2>&1 &
KESTRA_PID=$!
WINDOW=$(xdotool search --sync --onlyvisible --name '^Kestra$' | head -1)
sleep 1
xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")" # X Y WIDTH HEIGHT
# The first search row, then the first picture of its page.
xdotool mousemove --window "$WINDOW" 90 100 click 1
sleep 1.5
xdotool mousemove --window "$WINDOW" 290 115 click 1
sleep 1.5
xdotool mousemove --window "$WINDOW" 700 400
sleep 0.5
mkdir -p "$(dirname "$OUT")"
QT_QPA_PLATFORM=xcb "$ROOT/${KESTRA_BUILD_DIR:-build}/demo-tool" grab "$OUT" "$X" "$Y" "$WIDTH" "$HEIGHT"
echo "Screenshot: $OUT"
