#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian 12's packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql postgresql sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  kdegames-card-data-kf5 fonts-dejavu-core fonts-liberation2
  xvfb xauth ngircd openbox libxcb1-dev openssl ca-certificates
  weechat-headless weechat-dev hexchat-dev hexchat xdotool
  dpkg-dev desktop-file-utils appstream systemd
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

# Stock IRC servers and Atheme's services for the end-to-end tests (tests/dealer/
# stock_servers_test.cpp, services_tls_test.cpp), unpacked rather than installed: installing
# would start them as system services, and ircd-hybrid conflicts with ngircd. Their libraries
# come as ordinary packages.
SERVERS="${RODIR_SERVERS:-/opt/rodir-servers}"
SERVER_LIBS=(libargon2-1 libgnutls30 libhttp-parser2.9 libldap-2.5-0 libmariadb3 libmaxminddb0
  libpcre2-8-0 libpq5 libre2-9 libsqlite3-0 libtre5 libltdl7 libcrypt1 libssl3)
missing=()
for p in "${SERVER_LIBS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for pkg in ircd-hybrid inspircd atheme-services; do
  if [ ! -d "$SERVERS/$pkg/usr" ]; then
    tmp="$(mktemp -d)" && chmod 755 "$tmp"
    (cd "$tmp" && apt-get download "$pkg" >/dev/null)
    $SUDO mkdir -p "$SERVERS/$pkg"
    $SUDO dpkg -x "$tmp"/"$pkg"_*.deb "$SERVERS/$pkg"
    $SUDO chmod -R a+rX "$SERVERS"
    rm -rf "$tmp"
  fi
done
# ircd-hybrid loads its modules from the path it was built with, whatever its configuration says.
if [ ! -e /usr/lib/ircd-hybrid ]; then
  $SUDO ln -s "$SERVERS/ircd-hybrid/usr/lib/ircd-hybrid" /usr/lib/ircd-hybrid
fi
