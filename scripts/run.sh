#!/usr/bin/env bash
# Builds Kestra and starts it.
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
# The program keeps the user's files in the user's folders, out of the build's reach; an
# older run's files in the build folder are moved there once.
scripts/move-build-data.sh build
exec build/bin/kestra "$@"
