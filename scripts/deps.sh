#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache git
  libsdl2-dev libimgui-dev libstb-dev libfreetype-dev libgl-dev libicu-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libopus-dev
  libasound2-dev libpulse-dev libdbus-1-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libboost-dev nlohmann-json3-dev
  libwebp-dev libjpeg62-turbo-dev libharfbuzz-dev libgtest-dev libgmock-dev libbenchmark-dev uuid-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libjansson-dev
  fonts-jetbrains-mono python3-fonttools fontconfig fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk
  xvfb xauth libgl1-mesa-dri pulseaudio pulseaudio-utils libasound2-plugins
  dbus-daemon dbus-bin ffmpeg sox chromium curl ca-certificates
  imagemagick clang libclang-rt-14-dev desktop-file-utils
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  :
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# npm comes with Node.js (the nodejs package); Debian's own npm package conflicts with it.
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive ${SUDO:-} apt-get install -y --no-install-recommends nodejs
fi
# Font Awesome is not packaged by Debian: it comes from npm.
"$(dirname "$0")/fetch-fonts"
