#!/usr/bin/env bash
# scripts/move-build-data.sh on build folders an older scripts/run.sh left: the user's
# catalog, options, pictures and own engine files go to the user's folders once, nothing is
# overwritten, and a folder it must not touch is left with a word why.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
MOVE="$ROOT/scripts/move-build-data.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0 passes=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# A build folder as an older run left it.
old_build() { # folder
    mkdir -p "$1/kestra-download/7/thumbnails" "$1/engines"
    echo catalog >"$1/Kestra.mdb"
    echo frames >"$1/Kestra.mdb-wal"
    echo "[Options]" >"$1/Kestra.ini"
    echo picture >"$1/kestra-download/7/a.jpg"
    cp "$ROOT/engines/google.json" "$1/engines/google.json"           # as delivered
    (cd "$ROOT" && git show "$(git log --format=%H -- engines/openverse.json | tail -n 1)":engines/openverse.json) \
        >"$1/engines/openverse.json" 2>/dev/null || cp "$ROOT/engines/openverse.json" "$1/engines/openverse.json"
    echo '{"name": "mine"}' >"$1/engines/mine.json"                   # the user's own
    sed 's/"caption"/"caption" /' "$ROOT/engines/yahoo.json" >"$1/engines/yahoo.json" # edited
}

# 1. Moved once into the user's folders; a relative XDG_DATA_HOME is ignored.
B="$WORK/one/build" H="$WORK/one/home"
mkdir -p "$H"
old_build "$B"
out=$(cd "$WORK" && HOME="$H" XDG_DATA_HOME=relative XDG_CONFIG_HOME= bash "$MOVE" "$B" 2>&1)
D="$H/.local/share/kestra" C="$H/.config/kestra"
check "catalog and its WAL moved" test "$(cat "$D/Kestra.mdb")$(cat "$D/Kestra.mdb-wal")" = catalogframes
check "options moved" test -f "$C/Kestra.ini"
check "pictures moved" test -f "$D/kestra-download/7/a.jpg"
check "nothing left in the build folder" test ! -e "$B/Kestra.mdb" -a ! -e "$B/Kestra.ini" -a ! -e "$B/kestra-download"
check "own and edited engines kept, delivered ones not" \
    test "$(ls "$C/engines" | tr '\n' ' ')" = "mine.json yahoo.json "
check "the move is told" grep -q "Moved your catalog" <<<"$out"
check "no folder made from a relative XDG_DATA_HOME" test ! -e "$WORK/relative"
out=$(HOME="$H" bash "$MOVE" "$B" 2>&1)
check "a second run does nothing" test -z "$out"

# 2. The user's folders already hold a catalog: nothing moves, nothing is overwritten.
B="$WORK/two/build" H="$WORK/two/home"
mkdir -p "$H/.local/share/kestra"
echo mine >"$H/.local/share/kestra/Kestra.mdb"
old_build "$B"
out=$(HOME="$H" bash "$MOVE" "$B" 2>&1)
check "an existing catalog is kept" test "$(cat "$H/.local/share/kestra/Kestra.mdb")" = mine
check "the older one stays" test "$(cat "$B/Kestra.mdb")" = catalog
check "and the user is told where each is" grep -q "stays in $B/Kestra.mdb" <<<"$out"

# 3. A Kestra still running on the build folder, or no home: nothing moves.
B="$WORK/three/build" H="$WORK/three/home"
mkdir -p "$H"
old_build "$B"
touch "$B/Kestra.lock"
out=$(HOME="$H" bash "$MOVE" "$B" 2>&1)
check "a locked folder is left" test -f "$B/Kestra.mdb" -a ! -e "$H/.local"
rm "$B/Kestra.lock"
out=$(env -u HOME bash "$MOVE" "$B" 2>&1)
check "without a home nothing moves" test -f "$B/Kestra.mdb"
check "and it says why" grep -q "HOME is not set" <<<"$out"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
