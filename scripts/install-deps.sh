#!/usr/bin/env bash
# Installs what building, running and testing Brightfolio needs (Debian 12).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libsdl2-dev libsdl2-mixer-dev timgm6mb-soundfont
  libx11-dev libxfixes-dev libxcb1-dev libxcb-xinput-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick fonts-dejavu-core
  openbox metacity
  xserver-xephyr x11-xserver-utils
  xscreensaver sway xwayland grim
  desktop-file-utils man-db groff-base
  file lintian
)
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
