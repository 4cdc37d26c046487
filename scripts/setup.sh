#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestra needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev libqt6sql6-sqlite qt6-image-formats-plugins libgl-dev
    libcurl4-openssl-dev libsqlite3-dev sqlite3
    googletest libgtest-dev libbenchmark-dev
    xvfb xauth clang aria2 hyperfine
)

# One dpkg-query for all packages keeps a second run at well under a second.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
    awk '$4 == "installed" {print $1}' | sed 's/:.*//')
missing=()
for p in "${PACKAGES[@]}"; do
    if ! grep -qx "$p" <<<"$installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
