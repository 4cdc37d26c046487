# The loopback site both harvest benchmarks (wire.sh, desktop.sh) fetch from: result pages,
# thumbnails and source pictures written on tmpfs by WindowHarvestBench, served by nginx
# (Debian's nginx-light, one worker), which also stands as the proxy every program goes
# through. Sourced, not run. site_start DIR PICTURES sets PORT and NGINX_PID; nginx writes
# "<msec> <status> <connection>" a response to DIR/access.log and "<msec> <host><uri>" to
# DIR/paths.log.

site_start() {
    local dir=$1 pictures=$2
    chmod 755 "$dir" # nginx workers may run as another user
    mkdir -p "$dir/tmp" "$dir/nginx"
    "$BENCH" site "$dir" "$pictures"
    PORT=18080
    while (: <"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do PORT=$((PORT + 1)); done
    cat >"$dir/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/error.log;
events { worker_connections 4096; }
http {
    client_body_temp_path $dir/nginx/body;
    proxy_temp_path $dir/nginx/proxy;
    fastcgi_temp_path $dir/nginx/fastcgi;
    uwsgi_temp_path $dir/nginx/uwsgi;
    scgi_temp_path $dir/nginx/scgi;
    types { image/jpeg jpg; text/html html; }
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    keepalive_timeout 60s;
    log_format times '\$msec \$status \$connection';
    access_log $dir/access.log times;
    log_format paths '\$msec \$host\$request_uri';
    access_log $dir/paths.log paths;
    server {
        listen 127.0.0.1:$PORT default_server;
        server_name images.google.com;
        root $dir/www/google;
        location = /images { try_files /pages/\$arg_start.html /pages/empty.html; }
    }
    server {
        listen 127.0.0.1:$PORT;
        server_name pics.example.com;
        root $dir/www/pics;
    }
}
EOF
    nginx -c "$dir/nginx.conf" -p "$dir/nginx" -e "$dir/nginx/error.log" &
    NGINX_PID=$!
    local tries=0
    until (: <"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "nginx did not start: $(cat "$dir/nginx/error.log")" >&2; return 1; }
        sleep 0.05
    done
}

# aria2c fetches the addresses listed in $1 through the site's proxy with $2 connections
# into $3; prints "seconds=<start to last response> files=<n> rss_mb=<peak> cpu_s=<user +
# system>".
aria2_round() {
    local urls=$1 connections=$2 out=$3 start last
    : >"$DIR/access.log"
    rm -rf "$out"
    start=$(date +%s.%N)
    /usr/bin/time -f "%M %U %S" -o "$DIR/aria2-rss" aria2c -j"$connections" --input-file="$urls" \
        --dir="$out" --all-proxy="http://127.0.0.1:$PORT" --split=1 \
        --max-connection-per-server="$connections" --file-allocation=none \
        --auto-save-interval=0 --allow-overwrite=true --auto-file-renaming=false \
        --disable-ipv6=true --no-netrc=true --quiet=true
    last=$(tail -n 1 "$DIR/access.log" | cut -d' ' -f1)
    echo "seconds=$(awk -v a="$start" -v b="$last" 'BEGIN {printf "%.3f", b - a}')" \
        "files=$(find "$out" -type f | wc -l)" \
        "rss_mb=$(awk '{printf "%.1f", $1/1024}' "$DIR/aria2-rss")" \
        "cpu_s=$(awk '{printf "%.2f", $2 + $3}' "$DIR/aria2-rss")"
}

# The TCP connections the round's requests came over (nginx's connection serial numbers).
site_connections() { awk '{print $3}' "$DIR/access.log" | sort -u | wc -l; }

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
spread() { sort -g | awk 'NR==1 {a=$1} {b=$1} END {printf "%s-%s", a, b}'; }
