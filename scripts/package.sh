#!/usr/bin/env bash
# Builds Kestra and its Debian package, build/kestra_<version>-1_<arch>.deb, and checks the
# package with lintian (errors fail the script; warnings are shown). Install it with
#   sudo apt install ./build/kestra_*.deb
set -Eeuo pipefail
# No script of ours ends with a failure without saying which command failed.
trap 'echo "$0: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
cd "$(dirname "$0")/.."
BUILD_DIR="${KESTRA_BUILD_DIR:-build}"
scripts/setup.sh
scripts/build.sh "$BUILD_DIR"
rm -f "$BUILD_DIR"/kestra_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
PACKAGE=$(ls "$BUILD_DIR"/kestra_*.deb)
lintian --fail-on error "$PACKAGE"
echo "$PACKAGE"
