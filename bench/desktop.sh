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
#
# CATALOG=postgresql keeps the catalog on a PostgreSQL server of the benchmark's own
# (Debian's postgresql-15, its data on tmpfs, on loopback, its settings as installed), made
# at each round from the same template with kestra --copy-catalog; the server's processor
# time is shown too. MACHINES=2 (with CATALOG=postgresql) runs two Kestras at once, each
# with its home and its search, as two machines sharing the catalog would; they fetch the
# same site, so aria2c is left out then and the rounds show the files a second.
set -Eeuo pipefail
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
PICTURES=${1:-2000}
CONNECTIONS=${2:-10}
ROUNDS=${3:-5}
# KESTRA_BUILD_DIR names the build whose program is measured (another version's, say);
# the site and the ping come from this checkout's build.
BUILD_DIR=$(realpath "${KESTRA_BUILD_DIR:-build}")
CATALOG=${CATALOG:-sqlite}
MACHINES=${MACHINES:-1}
if [ "$MACHINES" != 1 ] && [ "$CATALOG" != postgresql ]; then
    echo "MACHINES=$MACHINES needs CATALOG=postgresql: one catalog file serves one Kestra" >&2
    exit 2
fi

scripts/setup.sh nginx-light time xvfb xdotool openbox x11-utils libxcb-record0-dev
[ "$CATALOG" != postgresql ] || scripts/setup.sh postgresql-15 postgresql-client-15
cmake --build build --target kestra WindowHarvestBench XPing -j"$(nproc)" >/dev/null
BENCH="$PWD/build/bench/WindowHarvestBench"
XPING="$PWD/build/bench/XPing"
KESTRA="$BUILD_DIR/bin/kestra"
TEMPLATE="$BUILD_DIR/share/kestra/Kestra.mdb"

DIR=$(mktemp -d /dev/shm/kestra-desktop.XXXXXX)
NGINX_PID="" XVFB_PID="" WM_PID="" KESTRA_PID="" PG_BIN=/usr/lib/postgresql/15/bin PG_PORT=""
cleanup() {
    for pid in $KESTRA_PID $WM_PID $XVFB_PID $NGINX_PID; do
        kill "$pid" 2>/dev/null || true
    done
    [ -z "$PG_PORT" ] || runuser -u nobody -- "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -m immediate \
        stop >/dev/null 2>&1 || true
    [ -n "${KEEP:-}" ] || rm -rf "$DIR"
}
trap cleanup EXIT
# shellcheck source=bench/site.sh
. bench/site.sh
site_start "$DIR" "$PICTURES"

# The server runs as nobody: PostgreSQL refuses to run as root.
pg_start() {
    mkdir -p "$DIR/pg"
    chown nobody "$DIR/pg"
    runuser -u nobody -- "$PG_BIN/initdb" -D "$DIR/pg/data" -U kestra -A trust -E UTF8 \
        --locale=C.UTF-8 >"$DIR/initdb.log" 2>&1
    PG_PORT=15432
    while (: <"/dev/tcp/127.0.0.1/$PG_PORT") 2>/dev/null; do PG_PORT=$((PG_PORT + 1)); done
    runuser -u nobody -- "$PG_BIN/pg_ctl" -D "$DIR/pg/data" -l "$DIR/pg/server.log" -w -o \
        "-p $PG_PORT -k $DIR/pg -c listen_addresses=127.0.0.1" start >/dev/null
}
pg_address() { echo "postgresql://kestra@127.0.0.1:$PG_PORT/kestra?sslmode=disable"; }
# The server's processor time so far: every process of its user (its backends included
# while they live; Kestra keeps its connections for the whole round).
pg_cpu_seconds() {
    local total=0 pid
    for pid in $(pgrep -u nobody postgres); do
        total=$(awk -v t="$total" -v hz="$(getconf CLK_TCK)" '{printf "%.2f", t + ($14 + $15) / hz}' \
            "/proc/$pid/stat" 2>/dev/null || echo "$total")
    done
    echo "$total"
}
add_search() {
    sqlite3 "$1" "INSERT INTO Search (SearchId, SearchName, SearchKeyword, DownloadType,
        PicNamePattern) VALUES ($((4342 + $2)), 'kestrel $2', 'kestrel', 0, '0');"
}
# A fresh catalog on the server for a round, with the round's searches in it.
pg_catalog() {
    PGOPTIONS=--client-min-messages=warning psql -q -h 127.0.0.1 -p "$PG_PORT" -U kestra -d postgres -c "DROP DATABASE IF EXISTS kestra" \
        -c "CREATE DATABASE kestra" >/dev/null
    cp "$TEMPLATE" "$DIR/seed.mdb"
    add_search "$DIR/seed.mdb" 1
    QT_QPA_PLATFORM=offscreen HOME="$DIR/home1" "$KESTRA" --copy-catalog "$DIR/seed.mdb" \
        "$(pg_address)" >"$DIR/copy.log" 2>&1 || { cat "$DIR/copy.log" >&2; return 1; }
}
pg_add_search() {
    psql -q -h 127.0.0.1 -p "$PG_PORT" -U kestra -d kestra -c "INSERT INTO Search (SearchId,
        SearchName, SearchKeyword, DownloadType, PicNamePattern) VALUES ($((4342 + $1)),
        'kestrel $1', 'kestrel', 0, '0')" >/dev/null
}
[ "$CATALOG" != postgresql ] || pg_start

DISPLAY_NUMBER=77
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; do DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1)); done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1600x1000x24 -nolisten tcp >"$DIR/xvfb.log" 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done
openbox >"$DIR/openbox.log" 2>&1 &
WM_PID=$!
sleep 0.5

# A home of Kestra's own (machine $1): its options, and a catalog made from the build's
# template with its search in it, or the server's catalog.
prepare_home() {
    local home=$DIR/home$1 store=$DIR/store$1
    rm -rf "$home" "$store"
    mkdir -p "$home/.config/kestra" "$home/.local/share/kestra" "$store"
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
Dir=$store/
EOF
    if [ "$CATALOG" = postgresql ]; then
        printf '[Catalog]\nKind=postgresql\nHost=127.0.0.1\nPort=%s\nDatabase=kestra\n%s\n' \
            "$PG_PORT" "User=kestra
SslMode=disable" >>"$home/.config/kestra/Kestra.ini"
        return
    fi
    cp "$TEMPLATE" "$home/.local/share/kestra/Kestra.mdb"
    add_search "$home/.local/share/kestra/Kestra.mdb" "$1"
}

requests() { wc -l <"$DIR/access.log"; }
# The processor time a process has used so far (user and system), in seconds.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$1/stat"; }

# Starts Kestra for machine $1 and waits for its window; sets KESTRA_PIDS and WINDOWS.
start_kestra() {
    HOME="$DIR/home$1" XDG_CONFIG_HOME="" XDG_DATA_HOME="" TMPDIR="$DIR/tmp" \
        XDG_RUNTIME_DIR="$DIR/tmp$1" "$KESTRA" >"$DIR/kestra$1.log" 2>&1 &
    local pid=$! window
    KESTRA_PIDS="$KESTRA_PIDS $pid"
    KESTRA_PID=$KESTRA_PIDS
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || true
    if [ -z "$window" ]; then
        echo "Kestra showed no window within a minute: $(cat "$DIR/kestra$1.log")" >&2
        return 1
    fi
    WINDOWS="$WINDOWS $window"
}

kestra_round() {
    KESTRA_PIDS="" WINDOWS=""
    local machine
    for machine in $(seq "$MACHINES"); do
        prepare_home "$machine"
        mkdir -p "$DIR/tmp$machine"
    done
    [ "$CATALOG" != postgresql ] || pg_catalog
    : >"$DIR/access.log"
    : >"$DIR/paths.log"
    start_kestra 1
    local first_window=${WINDOWS# }
    first_window=${first_window%% *}
    xdotool windowactivate --sync "$first_window" >/dev/null 2>&1 || true
    sleep 1 # start-up's own work (compaction, the first page) is done
    "$XPING" "$first_window" 5 >"$DIR/xping.txt" &
    local ping_pid=$! perf_pid=""
    if [ -n "${PROFILE:-}" ] && [ "$1" = 1 ]; then
        echo "$KESTRA_PIDS" >"$PROFILE.pid"
        perf record -a -g -F 999 -o "$PROFILE" >"$DIR/perf.log" 2>&1 &
        perf_pid=$!
        sleep 0.5
    fi
    # Requests in all: the result pages (one past the last full one) and two files each.
    local expected=$((MACHINES * (PICTURES / 20 + 1 + 2 * PICTURES))) pressed waited=0 xstart
    local kstart=0 pgstart=0 pid window
    xstart=$(cpu_seconds "$XVFB_PID")
    for pid in $KESTRA_PIDS; do kstart=$(awk -v a="$kstart" -v b="$(cpu_seconds "$pid")" 'BEGIN {print a + b}'); done
    [ "$CATALOG" != postgresql ] || pgstart=$(pg_cpu_seconds)
    pressed=$(date +%s.%N)
    xdotool key --clearmodifiers ctrl+shift+b
    # The other machines come up one after the other while the first harvests, each with
    # its own search added to the catalog just before its start: its "Start All" starts
    # that search and finds the others running elsewhere.
    for machine in $(seq 2 "$MACHINES"); do
        pg_add_search "$machine"
        start_kestra "$machine"
        window=${WINDOWS##* }
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        xdotool key --clearmodifiers ctrl+shift+b
    done
    while [ "$(requests)" -lt "$expected" ] && [ "$waited" -lt 6000 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 0.3 # any request past the expected ones would show now
    [ -z "$perf_pid" ] || { kill -INT "$perf_pid"; wait "$perf_pid" || true; }
    local rss="" cpu=0 xcpu pgcpu=""
    for pid in $KESTRA_PIDS; do
        rss="$rss${rss:+,}$(awk '/^VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")"
        cpu=$(awk -v a="$cpu" -v b="$(cpu_seconds "$pid")" 'BEGIN {print a + b}')
    done
    cpu=$(awk -v a="$cpu" -v b="$kstart" 'BEGIN {printf "%.2f", a - b}')
    xcpu=$(awk -v a="$(cpu_seconds "$XVFB_PID")" -v b="$xstart" 'BEGIN {printf "%.2f", a - b}')
    [ "$CATALOG" != postgresql ] ||
        pgcpu=" server_cpu_s=$(awk -v a="$(pg_cpu_seconds)" -v b="$pgstart" 'BEGIN {printf "%.2f", a - b}')"
    kill -INT "$ping_pid"
    wait "$ping_pid" || true
    for pid in $KESTRA_PIDS; do
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null || true
    done
    KESTRA_PID=""
    local last first_page last_page
    last=$(tail -n 1 "$DIR/access.log" | cut -d' ' -f1)
    first_page=$(grep -m 1 ' images.google.com/images?' "$DIR/paths.log" | cut -d' ' -f1)
    last_page=$(grep ' images.google.com/images?' "$DIR/paths.log" | tail -n 1 | cut -d' ' -f1)
    # The files of this round, for aria2c: every address but the result pages.
    grep -v ' images.google.com/images?' "$DIR/paths.log" | awk '{print "http://" $2}' >"$DIR/fetched.txt"
    awk -v p="$pressed" -v l="$last" -v f="$first_page" -v g="$last_page" \
        -v n="$((MACHINES * 2 * PICTURES))" \
        'BEGIN {printf "seconds=%.3f first_page=%.3f pages_done=%.3f files_per_s=%.0f", l - p, f - p, g - p, n / (l - p)}'
    echo " files=$(find "$DIR"/store* -type f ! -name '.*' | wc -l) requests=$(requests)" \
        "rss_mb=$rss cpu_s=$cpu xvfb_cpu_s=$xcpu$pgcpu connections=$(site_connections)" \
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
    if [ "$MACHINES" != 1 ]; then
        echo "$K" >>"$DIR/kestra.txt"
        continue
    fi
    LINE=$(aria2_round "$DIR/fetched.txt" "$CONNECTIONS" "$DIR/aria2-out")
    echo "round $round: aria2c $LINE connections=$(site_connections)"
    A=$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$LINE")
    echo "$K" >>"$DIR/kestra.txt"
    echo "$A" >>"$DIR/aria2.txt"
    awk -v k="$K" -v a="$A" 'BEGIN {printf "%.3f\n", k / a}' >>"$DIR/ratio.txt"
done
K=$(median <"$DIR/kestra.txt")
if [ "$MACHINES" != 1 ]; then
    echo "median: $MACHINES Kestras $K s ($(spread <"$DIR/kestra.txt")) for" \
        "$((MACHINES * 2 * PICTURES)) files, $(awk -v k="$K" -v n="$((MACHINES * 2 * PICTURES))" \
        'BEGIN {printf "%.0f", n / k}') files a second"
    exit 0
fi
A=$(median <"$DIR/aria2.txt")
echo "median: Kestra $K s ($(spread <"$DIR/kestra.txt")), aria2c $A s ($(spread <"$DIR/aria2.txt"))," \
    "Kestra/aria2c $(awk -v k="$K" -v a="$A" 'BEGIN {printf "%.2f", k / a}')" \
    "(rounds $(spread <"$DIR/ratio.txt"))"
