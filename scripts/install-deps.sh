#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: packages already present are skipped by apt.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-19 libclang-rt-19-dev
  clang-format-14 clang-tidy-19
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # core libraries
  libfmt-dev nlohmann-json3-dev libzstd-dev zlib1g-dev librust-blake3-dev b3sum
  libsodium-dev libssl-dev libargon2-dev
  libqrencode-dev libzxing-dev libzbar-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev libgif-dev libexif-dev
  # file types of kept files (GIO over the shared MIME database)
  libglib2.0-dev shared-mime-info
  # desktop
  libimgui-dev libglfw3-dev libvulkan-dev glslang-tools mesa-vulkan-drivers
  libavahi-client-dev libdbus-1-dev fonts-dejavu-core fonts-noto-core
  libx11-dev libxext-dev
  # test helpers
  python3 python3-spake2 qpdf poppler-utils ffmpeg
  xvfb x11-utils xdotool imagemagick iproute2 avahi-daemon avahi-utils python3-zeroconf
  # install and package checks (menu entry, AppStream, file types, .deb, manual pages)
  desktop-file-utils appstream dpkg-dev fakeroot file man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
