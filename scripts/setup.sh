#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tovik needs.
# Idempotent: when everything is already installed it does nothing and prints nothing.
set -euo pipefail

packages=(
  g++ clang lld cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-svg-dev qt6-qpa-plugins libqt6svg6
  qcoro-qt6-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libcpp-httplib-dev
  libqscintilla2-qt6-dev libqrencode-dev libzxing-dev libicu-dev libssl-dev zlib1g-dev
  libsecret-1-dev libfontconfig-dev libgtest-dev libgmock-dev libbenchmark-dev tor-geoipdb
  age openssl python3 libxml2-utils desktop-file-utils wireguard-tools zbar-tools qrencode qt6-image-formats-plugins
  fonts-noto-color-emoji fonts-wqy-microhei python3-fonttools xvfb xauth dbus-daemon libcap2-bin
  g++-mingw-w64-x86-64 wine64 wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
