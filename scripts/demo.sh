#!/usr/bin/env bash
# Makes a demo program folder with a filled database and real pictures, then starts Kestra
# on it: on the current display, or under Xvfb when there is none.
#
#   scripts/demo.sh                  # folder /tmp/kestra-demo
#   scripts/demo.sh --prepare DIR    # only make the folder DIR (used by screenshot.sh)
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
ROOT=$(pwd)

PREPARE_ONLY=0
if [ "${1:-}" = "--prepare" ]; then
    PREPARE_ONLY=1
    shift
fi
DEMO_DIR="${1:-/tmp/kestra-demo}"

BUILD_DIR="${KESTRA_BUILD_DIR:-build}"
scripts/setup.sh
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$BUILD_DIR" --target kestra -j"$(nproc)" >/dev/null

# The picture maker: a small Qt program built beside the build.
TOOL="$ROOT/$BUILD_DIR/demo-tool"
if [ ! -x "$TOOL" ] || [ "$ROOT/scripts/demo/DemoTool.cpp" -nt "$TOOL" ]; then
    g++ -std=c++20 -O1 -fPIC "$ROOT/scripts/demo/DemoTool.cpp" \
        $(pkg-config --cflags --libs Qt6Gui) -o "$TOOL"
fi

rm -rf "$DEMO_DIR"
mkdir -p "$DEMO_DIR"
cp "$BUILD_DIR/bin/kestra" "$DEMO_DIR/kestra"
sqlite3 -bail "$DEMO_DIR/Kestra.mdb" < db/schema.sql

STORAGE="$DEMO_DIR/kestra-download"
SQL="$DEMO_DIR/demo.sql"
{
    echo "begin;"
    # SearchId, keyword, name, download type, mature type, filter, keep time, date
    echo "insert into Search(SearchId, SearchKeyword, SearchName, SearchDate, DownloadType,
          MatureType, FilterId, KeepTime, KeepStructure, PicNamePattern) values
          (1201, 'kestrel', 'Kestrels', 45990.40, 0, 2, 0, 0, 0, '0'),
          (1202, 'sunset coast', 'Sunsets', 45991.55, 0, 1, 0, 1, 0, '0'),
          (1203, 'lighthouse', 'Lighthouses', 45992.62, 1, 0, 0, 0, 0, '1');"
} > "$SQL"
QT_QPA_PLATFORM=offscreen "$TOOL" pictures "$STORAGE" 1201 100001 26 7 >> "$SQL"
QT_QPA_PLATFORM=offscreen "$TOOL" pictures "$STORAGE" 1202 200001 9 11 >> "$SQL"
QT_QPA_PLATFORM=offscreen "$TOOL" pictures "$STORAGE" 1203 300001 5 13 >> "$SQL"
# What the engines said of the sunsets: the credits an export lists (two say nothing).
cat >> "$SQL" <<'SQL'
insert into PictureProvenance(PictureId, Title, Creator, CreatorUrl, License, LicenseVersion,
    LicenseUrl, LandingUrl, Engine, FoundDate) values
  (200001, 'Evening over the dunes', 'Mara Lindqvist', 'https://people.example/mara', 'by', '4.0',
   'https://creativecommons.org/licenses/by/4.0/', 'https://photos.example/dunes', 'openverse', 45991.6),
  (200002, 'Red sky, low tide', 'Tomás Rivera', 'https://people.example/tomas', 'by-sa', '4.0',
   'https://creativecommons.org/licenses/by-sa/4.0/', 'https://photos.example/low-tide', 'openverse', 45991.6),
  (200003, 'Harbour lights', 'Aiko Tanaka', '', 'cc0', '1.0',
   'https://creativecommons.org/publicdomain/zero/1.0/', 'https://commons.example/harbour', 'commons', 45991.61),
  (200004, 'Sunset at the pier', 'J. Okafor', 'https://people.example/okafor', 'by-nc', '2.0',
   'https://creativecommons.org/licenses/by-nc/2.0/', 'https://photos.example/pier', 'openverse', 45991.61),
  (200005, 'Cliffs in the last light', 'Nadia & Paul', '', 'by-sa', '3.0',
   'https://creativecommons.org/licenses/by-sa/3.0/', 'https://commons.example/cliffs', 'commons', 45991.62),
  (200006, 'Golden hour', 'Lena Vogel', 'https://people.example/lena', 'pdm', '',
   'https://creativecommons.org/publicdomain/mark/1.0/', 'https://commons.example/golden', 'commons', 45991.62),
  (200007, 'Fishing boats at dusk', 'Sam Reyes', '', 'by', '2.0',
   'https://creativecommons.org/licenses/by/2.0/', 'https://photos.example/boats', 'openverse', 45991.63);
SQL
echo "commit;" >> "$SQL"
sqlite3 -bail "$DEMO_DIR/Kestra.mdb" < "$SQL"
rm "$SQL"
# Options: the default view; no proxy, nothing starts by itself.
printf '[View]\nDetail=0\nPicPerPage=20\n' > "$DEMO_DIR/Kestra.ini"
echo "Demo folder: $DEMO_DIR"

if [ "$PREPARE_ONLY" = 1 ]; then
    exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
    exec "$DEMO_DIR/kestra"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$DEMO_DIR/kestra"
