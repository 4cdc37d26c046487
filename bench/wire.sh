#!/usr/bin/env bash
# Kestra's harvest side by side with aria2c, on the same files over the same number of
# connections, with nothing slower than the programs setting the pace: every file on
# tmpfs, served by nginx (which also stands as the proxy both programs go through).
#
#   bench/wire.sh [PICTURES=2000] [CONNECTIONS=10] [ROUNDS=3]
#
# Kestra's round: one Google search harvested through the main window (offscreen),
# "Start All" to the last response, thumbnails and source pictures. aria2c's round: the
# same thumbnail and source addresses with -j CONNECTIONS, from its start to the last
# response. Both times, and the connections each program opened, come from nginx's access
# log. Rounds alternate; medians and the ratio are printed last.
set -Eeuo pipefail
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
PICTURES=${1:-2000}
CONNECTIONS=${2:-10}
ROUNDS=${3:-3}
BUILD_DIR=${KESTRA_BUILD_DIR:-build}

scripts/setup.sh nginx-light time
cmake --build "$BUILD_DIR" --target WindowHarvestBench -j"$(nproc)" >/dev/null
BENCH="$PWD/$BUILD_DIR/bench/WindowHarvestBench"

DIR=$(mktemp -d /dev/shm/kestra-wire.XXXXXX)
NGINX_PID=""
cleanup() {
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$DIR"
}
trap cleanup EXIT
# shellcheck source=bench/site.sh
. bench/site.sh
site_start "$DIR" "$PICTURES"

echo "$PICTURES pictures ($((2 * PICTURES)) files), $CONNECTIONS connections, $(nproc) cores"
: >"$DIR/kestra.txt"
: >"$DIR/aria2.txt"
for round in $(seq "$ROUNDS"); do
    : >"$DIR/access.log"
    rm -rf "$DIR/store" && mkdir -p "$DIR/store"
    LINE=$(TMPDIR="$DIR/tmp" XDG_RUNTIME_DIR="$DIR/tmp" QT_QPA_PLATFORM=offscreen ${KESTRA_BENCH_WRAP:-} "$BENCH" harvest --port="$PORT" \
        --pictures="$PICTURES" --threads="$CONNECTIONS" --storage="$DIR/store" \
        --log="$DIR/access.log")
    echo "round $round: $LINE connections=$(site_connections)"
    sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$LINE" >>"$DIR/kestra.txt"

    LINE=$(aria2_round "$DIR/urls.txt" "$CONNECTIONS" "$DIR/aria2-out")
    echo "round $round: aria2c $LINE connections=$(site_connections)"
    sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$LINE" >>"$DIR/aria2.txt"
done
K=$(median <"$DIR/kestra.txt")
A=$(median <"$DIR/aria2.txt")
awk -v k="$K" -v a="$A" 'BEGIN {printf "median: Kestra %.3f s, aria2c %.3f s, Kestra/aria2c %.2f\n", k, a, k / a}'
