#!/usr/bin/env bash
# Keeps the house in order: fails when a file of src/ includes a header of a layer it may
# not use (the table below, the same as at the top of CMakeLists.txt), when files include
# each other through a chain (a header and the .cpp of the same name count as one), or when
# a file other than the window's own (src/ui/Main*.cpp) and the program's start-up
# (src/app) includes ui/MainForm.h. It first makes sure that it catches each of those in a
# small made-up tree. Usage: IncludeCycleTest.sh [src folder]
set -uo pipefail
SRC="${1:-$(cd "$(dirname "$0")/../../src" && pwd)}"

# Prints every fault of the tree below $1; fails when there is one.
check() {
    (cd "$1" && grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- */*.h */*.cpp) |
        awk '
        BEGIN {
            allowed["core"] = "core"
            allowed["database"] = "core database"
            allowed["imaging"] = "core imaging"
            allowed["web"] = "core database imaging web"
            allowed["ui"] = "core database imaging web ui"
            allowed["app"] = "core database imaging web ui app"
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
            file = substr($0, 1, index($0, ":") - 1)
            if (!match($0, /"[^"]*"/))
                next
            header = substr($0, RSTART + 1, RLENGTH - 2)
            split(file, fileParts, "/")
            split(header, headerParts, "/")
            layer = fileParts[1]
            used = headerParts[1]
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

# The made-up tree: one fault of each kind, and files that are fine.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK"/{core,database,web,ui,app}
echo '#include "core/Clock.h"' >"$WORK/database/Store.h"
echo '#include "web/Fetch.h"' >"$WORK/database/Store.cpp"
echo '#include "database/Store.h"' >"$WORK/web/Fetch.h"
echo '#include "ui/Pane.h"' >"$WORK/ui/MainForm.h"
echo '#include "ui/MainForm.h"' >"$WORK/ui/MainMenus.cpp"
echo '#include "ui/MainForm.h"' >"$WORK/ui/Pane.cpp"
echo '#include "ui/MainForm.h"' >"$WORK/app/main.cpp"
touch "$WORK/core/Clock.h" "$WORK/ui/Pane.h"
found=$(check "$WORK")
status=0
for expected in \
    "layer: database/Store.cpp includes web/Fetch.h" \
    "include cycle: database/Store -> web/Fetch -> database/Store" \
    "include cycle: ui/MainForm -> ui/Pane -> ui/MainForm" \
    "window: ui/Pane.cpp includes ui/MainForm.h"; do
    if ! grep -qF "$expected" <<<"$found"; then
        echo "the check misses: $expected"
        status=1
    fi
done
if [ "$(wc -l <<<"$found")" -ne 4 ]; then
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
