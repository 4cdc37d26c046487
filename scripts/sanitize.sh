#!/usr/bin/env bash
# Builds Kestra and its tests with a sanitizer and runs the whole test suite under it.
#
#   scripts/sanitize.sh asan    AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan
#   scripts/sanitize.sh tsan    ThreadSanitizer, in build-tsan
#
# Any report fails the test that caused it. Extra arguments go to ctest (for example
# -R FaultMatrix). JOBS sets the build's and ctest's parallelism (default: the cores).
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR

ROOT=$(cd "$(dirname "$0")/.." && pwd)
KIND=${1:-}
shift || true
JOBS=${JOBS:-$(nproc)}

case "$KIND" in
asan)
    OPTION=-DKESTRA_ASAN=ON
    # halt_on_error: the first report ends the program with an error, so its test fails.
    # intercept_tls_get_addr=0: GCC 12's sanitizer runtime mistakes a dynamic TLS block that
    # happens to start 16 bytes into a page for an old glibc's block header and reads a
    # bogus range from it; the leak check at exit then dies ("Tracer caught signal 11")
    # after a test that passed. Without the interceptor the leak check scans static TLS and
    # the threads' stacks as before.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:intercept_tls_get_addr=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}
    ;;
tsan)
    OPTION=-DKESTRA_TSAN=ON
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp:print_suppressions=0}
    ;;
*)
    echo "usage: $0 asan|tsan [ctest arguments]" >&2
    exit 2
    ;;
esac

BUILD="$ROOT/build-$KIND"
"$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$OPTION" -DKESTRA_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS"
export QT_QPA_PLATFORM=offscreen
# Sanitized code runs several times slower: the time-out per test is generous.
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS" --timeout 900 "$@"
