#!/usr/bin/env bash
# Keeps the house in order: fails when a file of src/ includes a header of a layer it may
# not use (the table below, the same as at the top of CMakeLists.txt), when files include
# each other through a chain (a header and the .cpp of the same name count as one), when
# a file other than the window's own (src/ui/Main*.cpp) and the program's start-up
# (src/app) includes ui/MainForm.h, when a layer names the folder of a Qt module that only
# other layers may use (<QtSql/QSqlQuery> in web/), or when a quoted include does not name
# its header from the layer folder ("../web/Fetch.h"). Files at every depth below a
# layer's folder count, and both "layer/..." and <layer/...> includes of our own headers.
# It first makes sure that it catches each of those in a small made-up tree.
# Usage: IncludeCycleTest.sh [src folder]
set -uo pipefail
SRC="${1:-$(cd "$(dirname "$0")/../../src" && pwd)}"

# Prints every fault of the tree below $1; fails when there is one.
check() {
    (cd "$1" && find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
        xargs -0 -r grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' --) |
        awk '
        BEGIN {
            allowed["core"] = "core"
            allowed["database"] = "core database"
            allowed["imaging"] = "core imaging"
            allowed["engines"] = "core engines"
            allowed["web"] = "core database imaging engines web"
            allowed["desktop"] = "core desktop"
            allowed["ui"] = "core database imaging engines web desktop ui"
            allowed["app"] = "core database imaging engines web desktop ui app"
            # The Qt modules whose headers a layer may name by their folder
            # (<QtSql/QSqlQuery>), as the include folders of every layer reach them all.
            qt["QtGui"] = "imaging web desktop ui app"
            qt["QtSql"] = "database ui app"
            qt["QtWidgets"] = "ui app"
        }
        function unit(path) {
            sub(/\.(h|cpp)$/, "", path)
            return path
        }
        # Prints a cycle "a -> b -> c" as "b -> c -> a -> b" when b is its first name, so
        # that a cycle reads the same whatever the walk met first.
        function report(cycle,    names, count, i, first, text) {
            count = split(cycle, names, " -> ")
            first = 1
            for (i = 2; i <= count; i++)
                if (names[i] < names[first])
                    first = i
            text = names[first]
            for (i = 1; i <= count; i++)
                text = text " -> " names[(first + i - 1) % count + 1]
            print "include cycle: " text
            bad = 1
        }
        # Depth-first walk; state 1: on the current chain, 2: done.
        function visit(node, chain,    targets, count, i, target) {
            state[node] = 1
            count = split(edges[node], targets, " ")
            for (i = 1; i <= count; i++) {
                target = targets[i]
                if (!(target in state)) {
                    visit(target, chain node " -> ")
                } else if (state[target] == 1) {
                    report(substr(chain node, index(chain node, target)))
                }
            }
            state[node] = 2
        }
        {
            file = substr($0, 3, index($0, ":") - 3)
            line = substr($0, index($0, ":") + 1)
            # The first "..." or <...> after the directive; <...> names a system or Qt
            # header unless its first folder is one of our layers.
            if (!match(line, /"[^"]*"|<[^>]*>/))
                next
            header = substr(line, RSTART + 1, RLENGTH - 2)
            split(file, fileParts, "/")
            split(header, headerParts, "/")
            layer = fileParts[1]
            used = headerParts[1]
            # A quoted include that does not start at a layer folder is found beside the
            # file ("../web/Fetch.h"), where no include root keeps the layers apart.
            if (substr(line, RSTART, 1) == "\"" && !(used in allowed) && (layer in allowed)) {
                print "path: " file " includes " header "; name our headers from their layer folder"
                bad = 1
            }
            if ((used in qt) && (layer in allowed) && index(" " qt[used] " ", " " layer " ") == 0) {
                print "qt: " file " includes " header "; only " qt[used] " use " used
                bad = 1
            }
            if (!(used in allowed) || !(layer in allowed))
                next
            if (index(" " allowed[layer] " ", " " used " ") == 0) {
                print "layer: " file " includes " header "; " layer " may use only " allowed[layer]
                bad = 1
            }
            if (header == "ui/MainForm.h" && layer != "app" && file !~ /^ui\/Main[^\/]*\.cpp$/) {
                print "window: " file " includes ui/MainForm.h; a pane asks its own interface"
                bad = 1
            }
            from = unit(file)
            to = unit(header)
            if (from != to && !((from, to) in seen)) {
                seen[from, to] = 1
                edges[from] = edges[from] " " to
                nodes[from] = 1
            }
        }
        END {
            for (node in nodes)
                if (!(node in state))
                    visit(node, "")
            exit bad
        }'
}

# The made-up tree: one fault of each kind, and files that are fine. Faults also hide in a
# subfolder of a layer and behind the <...> form of an include.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK"/{core,database/sql,imaging,engines,web,desktop,ui/panes,app}
echo '#include "core/Clock.h"' >"$WORK/database/Store.h"
echo '#include "web/Fetch.h"' >"$WORK/database/Store.cpp"
echo '#include "database/Store.h"' >"$WORK/web/Fetch.h"
printf '#include <QImage>\n#include <string>\n#include <QtSql/QSqlQuery>\n' >>"$WORK/web/Fetch.h"
printf '#include "engines/Query.h"\n#include <desktop/Wallpaper.h>\n' >"$WORK/web/Fetch.cpp"
printf '#include "core/Clock.h"\n#include "../web/Http.h"\n' >"$WORK/engines/Query.h"
printf '#include "web/Http.h"\n#include <QtCore/QJsonObject>\n' >"$WORK/engines/Query.cpp"
echo '#include <imaging/Graphic.h>' >"$WORK/desktop/Wallpaper.cpp"
echo '#include "ui/Pane.h"' >"$WORK/database/sql/Deep.cpp"
echo '#include "ui/Pane.h"' >"$WORK/ui/MainForm.h"
echo '#include "ui/MainForm.h"' >"$WORK/ui/MainMenus.cpp"
printf '#include "ui/MainForm.h"\n#include <desktop/Wallpaper.h>\n' >"$WORK/ui/Pane.cpp"
echo '#include <ui/panes/Deeper.h>' >"$WORK/ui/panes/Deep.h"
echo '#include "ui/panes/Deep.h"' >"$WORK/ui/panes/Deeper.h"
echo '#include "ui/MainForm.h"' >"$WORK/app/main.cpp"
touch "$WORK/core/Clock.h" "$WORK/web/Http.h" "$WORK/ui/Pane.h" "$WORK/imaging/Graphic.h" "$WORK/desktop/Wallpaper.h"
found=$(check "$WORK")
status=0
expected=(
    "layer: database/Store.cpp includes web/Fetch.h"
    "layer: engines/Query.cpp includes web/Http.h"
    "layer: web/Fetch.cpp includes desktop/Wallpaper.h"
    "layer: desktop/Wallpaper.cpp includes imaging/Graphic.h"
    "layer: database/sql/Deep.cpp includes ui/Pane.h"
    "qt: web/Fetch.h includes QtSql/QSqlQuery"
    "path: engines/Query.h includes ../web/Http.h"
    "include cycle: database/Store -> web/Fetch -> database/Store"
    "include cycle: ui/MainForm -> ui/Pane -> ui/MainForm"
    "include cycle: ui/panes/Deep -> ui/panes/Deeper -> ui/panes/Deep"
    "window: ui/Pane.cpp includes ui/MainForm.h"
)
for fault in "${expected[@]}"; do
    if ! grep -qF "$fault" <<<"$found"; then
        echo "the check misses: $fault"
        status=1
    fi
done
if [ "$(wc -l <<<"$found")" -ne "${#expected[@]}" ]; then
    echo "the check reports more than the made-up faults:"
    echo "$found"
    status=1
fi

# The real tree.
if ! check "$SRC"; then
    echo "$SRC breaks the layers or has an include cycle (see above)"
    status=1
fi
exit $status
