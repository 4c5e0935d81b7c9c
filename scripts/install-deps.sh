#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, then the web part's npm packages.
# Safe to run again: apt-get and npm ci skip what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

BUILD_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev libxext-dev
  libx11-xcb-dev libxcb-shape0-dev libfontconfig-dev libegl-dev
  libbrotli-dev nlohmann-json3-dev libasio-dev
)
TEST_PACKAGES=(
  xvfb xauth openbox trayer xdotool wmctrl x11-utils imagemagick dbus-x11
  chromium fonts-noto-cjk fonts-noto-color-emoji fonts-dejavu-core procps
  python3-gi gir1.2-glib-2.0  # the StatusNotifier watcher stand-in of the desktop tests
  postgresql-15  # the sync service stand-in starts private clusters of its own
)

missing=()
# The machine image ships Node.js with npm; Debian's own packages only where it does not.
command -v node >/dev/null 2>&1 || BUILD_PACKAGES+=(nodejs npm)
for p in "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
  fi
fi
