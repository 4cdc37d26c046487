#!/usr/bin/env bash
# Builds Kestra with its tests and runs every test through CTest, without a display.
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
