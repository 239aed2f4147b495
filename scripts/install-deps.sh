#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian 12's packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  kdegames-card-data-kf5 fonts-dejavu-core fonts-liberation2
  xvfb xauth ngircd openbox libxcb1-dev openssl ca-certificates
  weechat-headless weechat-dev hexchat-dev hexchat xdotool
  dpkg-dev desktop-file-utils appstream
)
# --fuzz: also clang and its libFuzzer runtime, for scripts/fuzz.sh.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
