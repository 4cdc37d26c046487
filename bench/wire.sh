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
chmod 755 "$DIR" # nginx workers may run as another user
mkdir -p "$DIR/tmp" "$DIR/nginx"
"$BENCH" site "$DIR" "$PICTURES"
PORT=18080
while (: <"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do PORT=$((PORT + 1)); done

cat >"$DIR/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $DIR/nginx/nginx.pid;
error_log $DIR/nginx/error.log;
events { worker_connections 4096; }
http {
    client_body_temp_path $DIR/nginx/body;
    proxy_temp_path $DIR/nginx/proxy;
    fastcgi_temp_path $DIR/nginx/fastcgi;
    uwsgi_temp_path $DIR/nginx/uwsgi;
    scgi_temp_path $DIR/nginx/scgi;
    types { image/jpeg jpg; text/html html; }
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    keepalive_timeout 60s;
    log_format times '\$msec \$status \$connection';
    access_log $DIR/access.log times;
    log_format paths '\$msec \$request_uri';
    access_log $DIR/paths.log paths;
    server {
        listen 127.0.0.1:$PORT default_server;
        server_name images.google.com;
        root $DIR/www/google;
        location = /images { try_files /pages/\$arg_start.html /pages/empty.html; }
    }
    server {
        listen 127.0.0.1:$PORT;
        server_name pics.example.com;
        root $DIR/www/pics;
    }
}
EOF
nginx -c "$DIR/nginx.conf" -p "$DIR/nginx" -e "$DIR/nginx/error.log" &
NGINX_PID=$!
sleep 0.5

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# The TCP connections the round's requests came over (nginx's connection serial numbers).
connections() { awk '{print $3}' "$DIR/access.log" | sort -u | wc -l; }
echo "$PICTURES pictures ($((2 * PICTURES)) files), $CONNECTIONS connections, $(nproc) cores"
: >"$DIR/kestra.txt"
: >"$DIR/aria2.txt"
for round in $(seq "$ROUNDS"); do
    : >"$DIR/access.log"
    rm -rf "$DIR/store" && mkdir -p "$DIR/store"
    LINE=$(TMPDIR="$DIR/tmp" XDG_RUNTIME_DIR="$DIR/tmp" QT_QPA_PLATFORM=offscreen ${KESTRA_BENCH_WRAP:-} "$BENCH" harvest --port="$PORT" \
        --pictures="$PICTURES" --threads="$CONNECTIONS" --storage="$DIR/store" \
        --log="$DIR/access.log")
    echo "round $round: $LINE connections=$(connections)"
    sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$LINE" >>"$DIR/kestra.txt"

    : >"$DIR/access.log"
    rm -rf "$DIR/aria2-out"
    START=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$DIR/aria2-rss" aria2c -j"$CONNECTIONS" --input-file="$DIR/urls.txt" \
        --dir="$DIR/aria2-out" --all-proxy="http://127.0.0.1:$PORT" --split=1 \
        --max-connection-per-server="$CONNECTIONS" --file-allocation=none \
        --auto-save-interval=0 --allow-overwrite=true --auto-file-renaming=false \
        --disable-ipv6=true --no-netrc=true --quiet=true
    LAST=$(tail -n 1 "$DIR/access.log" | cut -d' ' -f1)
    SECONDS_ARIA=$(awk -v a="$START" -v b="$LAST" 'BEGIN {printf "%.3f", b - a}')
    FILES=$(find "$DIR/aria2-out" -type f | wc -l)
    echo "round $round: aria2c seconds=$SECONDS_ARIA files=$FILES rss_mb=$(awk '{printf "%.1f", $1/1024}' "$DIR/aria2-rss") connections=$(connections)"
    echo "$SECONDS_ARIA" >>"$DIR/aria2.txt"
done
K=$(median <"$DIR/kestra.txt")
A=$(median <"$DIR/aria2.txt")
awk -v k="$K" -v a="$A" 'BEGIN {printf "median: Kestra %.3f s, aria2c %.3f s, Kestra/aria2c %.2f\n", k, a, k / a}'
