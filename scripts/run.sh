#!/usr/bin/env bash
# Builds Kestra and starts it.
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec build/kestra "$@"
