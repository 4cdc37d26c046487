#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestra needs.
# Idempotent: when everything is present it only checks and returns, silently.
#
# A package counts as present only when dpkg says "install ok installed"; one that was
# removed, left only its configuration files, or was never known to dpkg is installed.
# When installing fails, the script names the missing packages and the command that would
# install them, and exits non-zero.
set -Eeuo pipefail
trap 'echo "scripts/setup.sh: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR

PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-image-formats-plugins libgl-dev
    libcurl4-openssl-dev libssl-dev libsqlite3-dev sqlite3 postgresql-15
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth clang aria2 hyperfine
    dpkg-dev fakeroot lintian desktop-file-utils appstream
)
# A script that needs more (the screenshot script's xdotool) names it as an argument.
PACKAGES+=("$@")

# One dpkg-query for all packages keeps a second run well under a second. dpkg-query
# exits 1 when it has never heard of one of the names but still reports the others, so
# its status is not an error here; a machine without dpkg-query counts nothing as present.
installed_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        return 0
    fi
    { dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true; } |
        awk '$2 == "install" && $3 == "ok" && $4 == "installed" { sub(/:.*/, "", $1); print $1 }'
}

installed=$(installed_packages "${PACKAGES[@]}")
missing=()
for p in "${PACKAGES[@]}"; do
    if ! grep -qxF -- "$p" <<<"$installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

fail() {
    trap - ERR
    echo "Kestra's set-up could not install: ${missing[*]} ($1)." >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        fail "not root and no sudo"
    fi
    SUDO=(sudo)
fi

# apt-get's own lines go to a log, shown only when it fails.
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT
apt_failed() {
    tail -n 5 "$LOG" | sed 's/^/  apt-get: /' >&2
    fail "$1"
}

echo "Installing: ${missing[*]}"
"${SUDO[@]}" apt-get update -qq >"$LOG" 2>&1 || apt_failed "apt-get update failed"
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$LOG" 2>&1 ||
    apt_failed "apt-get install failed"

# apt-get can succeed without installing everything (a held package): check again.
installed=$(installed_packages "${missing[@]}")
still=()
for p in "${missing[@]}"; do
    grep -qxF -- "$p" <<<"$installed" || still+=("$p")
done
if [ ${#still[@]} -gt 0 ]; then
    missing=("${still[@]}")
    fail "still not installed after apt-get"
fi
