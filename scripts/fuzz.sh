#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (address and undefined-behaviour
# sanitizers) into build-fuzz and runs each for a fixed number of executions.
#
#   scripts/fuzz.sh                      every target, FUZZ_RUNS executions each
#   scripts/fuzz.sh UrlDecodeFuzz ...    only the targets named
#   FUZZ_RUNS=10000000 scripts/fuzz.sh   more executions (default 1000000)
#   FUZZ_MAX_SECONDS=600 scripts/fuzz.sh also stop each target after this many seconds
#
# The seed corpus in fuzz/corpus/<target> is copied into build-fuzz/corpus/<target>, where
# the run adds what it finds, so the repository's seeds stay small. A crash or sanitizer
# report stops the script with the target's exit status; the input that caused it is left in
# build-fuzz/artifacts/. The executions run per target are written to build-fuzz/results.txt.
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
RUNS=${FUZZ_RUNS:-1000000}
JOBS=${JOBS:-2}

ALL_TARGETS=()
for source in "$ROOT"/fuzz/*Fuzz.cpp; do
    ALL_TARGETS+=("$(basename "$source" .cpp)")
done
TARGETS=("${@:-${ALL_TARGETS[@]}}")

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKESTRA_FUZZ=ON -DKESTRA_TESTS=OFF -DKESTRA_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target "${TARGETS[@]}"

mkdir -p "$BUILD/artifacts"
RESULTS="$BUILD/results.txt"
: >"$RESULTS"
for target in "${TARGETS[@]}"; do
    corpus="$BUILD/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$ROOT/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
    options=(-runs="$RUNS" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$BUILD/artifacts/$target-")
    if [ -n "${FUZZ_MAX_SECONDS:-}" ]; then
        options+=(-max_total_time="$FUZZ_MAX_SECONDS")
    fi
    if [ -f "$ROOT/fuzz/dict/$target.dict" ]; then
        options+=(-dict="$ROOT/fuzz/dict/$target.dict")
    fi
    log="$BUILD/$target.log"
    echo "== $target: $RUNS executions"
    # A report goes to the log and to the terminal; the script stops on the first one.
    if ! "$BUILD/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "$target: FAILED (see $log)" | tee -a "$RESULTS"
        exit 1
    fi
    done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)
    echo "$target: $done_line" | tee -a "$RESULTS"
done
echo "Results in $RESULTS"
