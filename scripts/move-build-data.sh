#!/usr/bin/env bash
# Moves what an older Kestra kept in the build folder into the user's folders, once.
#
# Kestra built by an older scripts/run.sh ran as a portable program in the build folder and
# kept the user's catalog, options and pictures there, where a rebuild or a clean could
# destroy them. The build now leaves build/bin/kestra, which keeps them in the user's
# folders. This script moves an older run's files there when the user's folders hold no
# catalog yet, and otherwise leaves them where they are and says so. It never overwrites.
#
# Usage: scripts/move-build-data.sh [build folder]
set -Eeuo pipefail
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
OLD="$BUILD_DIR/Kestra.mdb"
[ -f "$OLD" ] || exit 0

# The user's folders as Kestra finds them: an XDG variable counts only when absolute.
user_folder() { # variable value, fallback below HOME
    if [[ "$1" == /* ]]; then echo "$1/kestra"; else echo "$HOME/$2/kestra"; fi
}
if [[ "${HOME:-}" != /* ]]; then
    echo "Your older catalog stays in $OLD: HOME is not set." >&2
    exit 0
fi
DATA=$(user_folder "${XDG_DATA_HOME:-}" .local/share)
CONFIG=$(user_folder "${XDG_CONFIG_HOME:-}" .config)

if [ -e "$BUILD_DIR/Kestra.lock" ]; then
    echo "Your older catalog stays in $OLD: a Kestra may still be running on it." >&2
    exit 0
fi
if [ -e "$DATA/Kestra.mdb" ]; then
    echo "Your older catalog stays in $OLD: Kestra now keeps your catalog in $DATA." >&2
    exit 0
fi

mkdir -p "$DATA" "$CONFIG"
for suffix in "" -wal -shm; do
    [ ! -e "$OLD$suffix" ] || mv -n "$OLD$suffix" "$DATA/Kestra.mdb$suffix"
done
for name in Kestra.ini KestraRequests.ini; do
    [ ! -e "$BUILD_DIR/$name" ] || [ -e "$CONFIG/$name" ] || mv -n "$BUILD_DIR/$name" "$CONFIG/$name"
done
if [ -d "$BUILD_DIR/kestra-download" ] && [ ! -e "$DATA/kestra-download" ]; then
    mv -n "$BUILD_DIR/kestra-download" "$DATA/kestra-download"
fi
# Engine files the user edited or added beside the older program: any file that is not a
# version the repository ever delivered under its name.
delivered_version() { # file name
    [ -e "engines/$2" ] || return 1
    command -v git >/dev/null 2>&1 || return 0 # without history, keep today's definition
    git log --raw --no-abbrev --format= -- "engines/$2" 2>/dev/null |
        grep -qF "$(git hash-object "$1")"
}
if [ -d "$BUILD_DIR/engines" ]; then
    for file in "$BUILD_DIR"/engines/*.json; do
        [ -f "$file" ] || continue
        name=$(basename "$file")
        if ! cmp -s "$file" "engines/$name" && ! delivered_version "$file" "$name"; then
            mkdir -p "$CONFIG/engines"
            [ -e "$CONFIG/engines/$name" ] || cp -p "$file" "$CONFIG/engines/$name"
        fi
    done
fi
echo "Moved your catalog, options and pictures from $BUILD_DIR to $DATA and $CONFIG."
