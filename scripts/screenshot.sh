#!/usr/bin/env bash
# Starts Kestra under Xvfb on the demo folder (scripts/demo.sh) and photographs it as a
# user meets it, clicking and pressing keys as a user would:
#
#   main-thumbnails.png  the main window: the first search selected, its first picture
#                        selected and previewed, the page in the thumbnail view
#   main-details.png     the same page in the detail view ("View Detail", F6)
#   filter-panel.png     the "Filter" tab and the details of the first filter
#   catalog-page.png     the options' "Catalog" page with a PostgreSQL server filled in
#   viewer.png           the full-size viewer on the selected picture ("View", F4)
#   credits-page.png     the credits page that "kestra --export Sunsets --format html" writes
#
# The pictures go to docs/ or to the folder given as $1. KESTRA_BUILD_DIR names the build
# folder (default build).
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT="${1:-$ROOT/docs}"
DEMO_DIR=/tmp/kestra-screenshot
TOOL="$ROOT/${KESTRA_BUILD_DIR:-build}/demo-tool"

scripts/demo.sh --prepare "$DEMO_DIR"
# xdotool clicks and finds the window; installed when it is missing.
scripts/setup.sh xdotool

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

focus() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}
click() { # x y, inside the main window
    xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
    sleep 1
}
press() {
    xdotool key "$1"
    sleep 1
}
# Saves the window's area of the screen as $OUT/$2.
grab() {
    # getwindowgeometry sets WINDOW too: kept local, so the main window stays named.
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    QT_QPA_PLATFORM=xcb "$TOOL" grab "$OUT/$2" "$X" "$Y" "$WIDTH" "$HEIGHT"
    echo "Screenshot: $OUT/$2"
}

mkdir -p "$OUT"
focus "$WINDOW"
# The first search row, then the first picture of its page; the pointer rests aside.
click 90 100
click 290 115
xdotool mousemove --window "$WINDOW" 700 520
sleep 0.5
grab "$WINDOW" main-thumbnails.png

press F6
grab "$WINDOW" main-details.png
press F7

# The "Filter" tab under the search list; its grid and the filter's details.
click 93 218
xdotool mousemove --window "$WINDOW" 700 520
sleep 0.5
grab "$WINDOW" filter-panel.png
click 33 218

# The options' "Catalog" page with a server named ("File" > "Options...", its last tab).
# Nothing is tested (no connection is made) and Cancel writes nothing.
click 15 10
click 60 51
OPTIONS=$(xdotool search --sync --onlyvisible --name '^Option$' | head -1)
focus "$OPTIONS"
click_in() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.5
}
click_in "$OPTIONS" 614 24
click_in "$OPTIONS" 30 101
click_in "$OPTIONS" 360 143
xdotool key ctrl+a type db.example.lan
click_in "$OPTIONS" 360 228
xdotool type ann
xdotool mousemove --window "$OPTIONS" 600 300
sleep 0.5
grab "$OPTIONS" catalog-page.png
press Escape

# The viewer opens on the selected picture and hides the main window.
click 290 115
press F4
VIEWER=$(xdotool search --sync --onlyvisible --name ' - Kestra$' | head -1)
sleep 1
grab "$VIEWER" viewer.png

# The credits page of the sunsets as "kestra --export" writes it, drawn as a plain reader
# shows it.
CREDITS=/tmp/kestra-credits
rm -rf "$CREDITS"
mkdir -p "$CREDITS"
"$DEMO_DIR/kestra" --export Sunsets --format html --out "$CREDITS/Sunsets.html"
QT_QPA_PLATFORM=offscreen "$TOOL" page "$CREDITS/Sunsets.html" "$OUT/credits-page.png" 760
echo "Screenshot: $OUT/credits-page.png"
