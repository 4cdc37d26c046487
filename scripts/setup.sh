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

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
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
