#!/usr/bin/env bash
# Kestra's harvest as a user starts it, side by side with aria2c on exactly the files
# Kestra fetched. The program from the build (build/bin/kestra, as scripts/run.sh starts
# it) runs under a real X server (Xvfb) with a window manager (openbox), with a home of
# its own on tmpfs: one Google search, thumbnails and source pictures, SpeedLimit 0,
# MaxThreadCount CONNECTIONS, the newest pictures shown page by page. The search is started
# from the keyboard (Ctrl+Shift+B, "Start All"); Kestra's time runs from the key press to
# the last response in nginx's log. aria2c's round fetches the addresses of that round's
# files (nginx's log, result pages left out) over the same proxy with -j CONNECTIONS.
# Rounds alternate; medians, spreads and the ratio are printed last.
#
#   bench/desktop.sh [PICTURES=2000] [CONNECTIONS=10] [ROUNDS=5]
#
# Besides the time, each Kestra round prints the process's peak resident memory, the
# files saved, when the first and the last result page were answered, and how late the
# window thread answered the window manager's ping (XPing: a ping every 5 ms, the longest
# wait and the waits over 50 ms). PROFILE=FILE records the first Kestra round with
# `perf record -a -g` into FILE (every process of the machine: Kestra's threads by name,
# the X server, nginx); bench/profile.py FILE $(cat FILE.pid) tells where the time went.
set -Eeuo pipefail
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
PICTURES=${1:-2000}
CONNECTIONS=${2:-10}
ROUNDS=${3:-5}
# KESTRA_BUILD_DIR names the build whose program is measured (another version's, say);
# the site and the ping come from this checkout's build.
BUILD_DIR=$(realpath "${KESTRA_BUILD_DIR:-build}")

scripts/setup.sh nginx-light time xvfb xdotool openbox x11-utils libxcb-record0-dev
cmake --build build --target kestra WindowHarvestBench XPing -j"$(nproc)" >/dev/null
BENCH="$PWD/build/bench/WindowHarvestBench"
XPING="$PWD/build/bench/XPing"
KESTRA="$BUILD_DIR/bin/kestra"
TEMPLATE="$BUILD_DIR/share/kestra/Kestra.mdb"

DIR=$(mktemp -d /dev/shm/kestra-desktop.XXXXXX)
NGINX_PID="" XVFB_PID="" WM_PID="" KESTRA_PID=""
cleanup() {
    for pid in $KESTRA_PID $WM_PID $XVFB_PID $NGINX_PID; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "${KEEP:-}" ] || rm -rf "$DIR"
}
trap cleanup EXIT
# shellcheck source=bench/site.sh
. bench/site.sh
site_start "$DIR" "$PICTURES"

DISPLAY_NUMBER=77
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; do DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1)); done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp >"$DIR/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done
openbox >"$DIR/openbox.log" 2>&1 &
WM_PID=$!
sleep 0.5

# A home of Kestra's own: its options, and a catalog made from the build's template with
# one search in it.
prepare_home() {
    local home=$DIR/home
    rm -rf "$home" "$DIR/store"
    mkdir -p "$home/.config/kestra" "$home/.local/share/kestra" "$DIR/store"
    cat >"$home/.config/kestra/Kestra.ini" <<EOF
[DL]
SpeedLimit=0
MaxThreadCount=$CONNECTIONS
ShowNewestPic=1
[Search]
UseGoogle=1
UsePicSearch=0
UseDitto=0
UseYahoo=0
UseClipart=0
UseOpenverse=0
UseCommons=0
[Proxy]
Use=1
Host=127.0.0.1
Port=$PORT
User=
[Storage]
Dir=$DIR/store/
EOF
    cp "$TEMPLATE" "$home/.local/share/kestra/Kestra.mdb"
    sqlite3 "$home/.local/share/kestra/Kestra.mdb" \
        "INSERT INTO Search (SearchId, SearchName, SearchKeyword, DownloadType, PicNamePattern)
         VALUES (4343, 'kestrel', 'kestrel', 0, '0');"
}

requests() { wc -l <"$DIR/access.log"; }
# The processor time a process has used so far (user and system), in seconds.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$1/stat"; }

kestra_round() {
    prepare_home
    : >"$DIR/access.log"
    : >"$DIR/paths.log"
    HOME="$DIR/home" XDG_CONFIG_HOME="" XDG_DATA_HOME="" TMPDIR="$DIR/tmp" \
        XDG_RUNTIME_DIR="$DIR/tmp" "$KESTRA" >"$DIR/kestra.log" 2>&1 &
    KESTRA_PID=$!
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$KESTRA_PID" | head -n 1) ||
        true
    if [ -z "$window" ]; then
        echo "Kestra showed no window within a minute: $(cat "$DIR/kestra.log")" >&2
        return 1
    fi
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 1 # start-up's own work (compaction, the first page) is done
    "$XPING" "$window" 5 >"$DIR/xping.txt" &
    local ping_pid=$! perf_pid=""
    if [ -n "${PROFILE:-}" ] && [ "$1" = 1 ]; then
        echo "$KESTRA_PID" >"$PROFILE.pid"
        perf record -a -g -F 999 -o "$PROFILE" >"$DIR/perf.log" 2>&1 &
        perf_pid=$!
        sleep 0.5
    fi
    # Requests in all: the result pages (one past the last full one) and two files each.
    local expected=$((PICTURES / 20 + 1 + 2 * PICTURES)) pressed waited=0 xstart
    local kstart
    xstart=$(cpu_seconds "$XVFB_PID")
    kstart=$(cpu_seconds "$KESTRA_PID")
    pressed=$(date +%s.%N)
    xdotool key --clearmodifiers ctrl+shift+b
    while [ "$(requests)" -lt "$expected" ] && [ "$waited" -lt 6000 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.3 # any request past the expected ones would show now
    [ -z "$perf_pid" ] || { kill -INT "$perf_pid"; wait "$perf_pid" || true; }
    local rss cpu xcpu
    rss=$(awk '/^VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$KESTRA_PID/status")
    cpu=$(awk -v a="$(cpu_seconds "$KESTRA_PID")" -v b="$kstart" 'BEGIN {printf "%.2f", a - b}')
    xcpu=$(awk -v a="$(cpu_seconds "$XVFB_PID")" -v b="$xstart" 'BEGIN {printf "%.2f", a - b}')
    kill -INT "$ping_pid"
    wait "$ping_pid" || true
    kill -KILL "$KESTRA_PID"
    wait "$KESTRA_PID" 2>/dev/null || true
    KESTRA_PID=""
    local last first_page last_page
    last=$(tail -n 1 "$DIR/access.log" | cut -d' ' -f1)
    first_page=$(grep -m 1 ' images.google.com/images?' "$DIR/paths.log" | cut -d' ' -f1)
    last_page=$(grep ' images.google.com/images?' "$DIR/paths.log" | tail -n 1 | cut -d' ' -f1)
    # The files of this round, for aria2c: every address but the result pages.
    grep -v ' images.google.com/images?' "$DIR/paths.log" | awk '{print "http://" $2}' >"$DIR/fetched.txt"
    awk -v p="$pressed" -v l="$last" -v f="$first_page" -v g="$last_page" \
        'BEGIN {printf "seconds=%.3f first_page=%.3f pages_done=%.3f", l - p, f - p, g - p}'
    echo " files=$(find "$DIR/store" -type f ! -name '.*' | wc -l) requests=$(requests)" \
        "rss_mb=$rss cpu_s=$cpu xvfb_cpu_s=$xcpu connections=$(site_connections)" \
        "$(cat "$DIR/xping.txt")"
}

echo "$PICTURES pictures ($((2 * PICTURES)) files), $CONNECTIONS connections, $(nproc) cores," \
    "Xvfb + openbox, $(uname -r)"
: >"$DIR/kestra.txt"
: >"$DIR/aria2.txt"
: >"$DIR/ratio.txt"
for round in $(seq "$ROUNDS"); do
    LINE=$(kestra_round "$round")
    echo "round $round: kestra $LINE"
    K=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$LINE")
    LINE=$(aria2_round "$DIR/fetched.txt" "$CONNECTIONS" "$DIR/aria2-out")
    echo "round $round: aria2c $LINE connections=$(site_connections)"
    A=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$LINE")
    echo "$K" >>"$DIR/kestra.txt"
    echo "$A" >>"$DIR/aria2.txt"
    awk -v k="$K" -v a="$A" 'BEGIN {printf "%.3f\n", k / a}' >>"$DIR/ratio.txt"
done
K=$(median <"$DIR/kestra.txt")
A=$(median <"$DIR/aria2.txt")
echo "median: Kestra $K s ($(spread <"$DIR/kestra.txt")), aria2c $A s ($(spread <"$DIR/aria2.txt"))," \
    "Kestra/aria2c $(awk -v k="$K" -v a="$A" 'BEGIN {printf "%.2f", k / a}')" \
    "(rounds $(spread <"$DIR/ratio.txt"))"
