#!/usr/bin/env bash
# Installs what building, running and testing Brightfolio needs (Debian 12).
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev libjpeg62-turbo-dev libpng-dev
  libsdl2-dev libsdl2-mixer-dev timgm6mb-soundfont
  libx11-dev libxfixes-dev libxext-dev libxcb1-dev libxcb-xinput-dev libxcb-shape0-dev libxcb-res0-dev libpam0g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick fonts-dejavu-core
  openbox metacity
  xserver-xephyr x11-xserver-utils
  xscreensaver sway xwayland grim
  xss-lock python3-dbusmock dbus dbus-x11 mate-screensaver
  desktop-file-utils man-db groff-base
  file lintian
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} = 0 ] && { echo "The packages are installed."; exit 0; }
export DEBIAN_FRONTEND=noninteractive
# Runs at once (two clones) take turns at apt, which refuses a second one: a lock on
# apt's lists folder, which apt itself does not take this way.
$SUDO flock /var/lib/apt/lists apt-get update
$SUDO flock /var/lib/apt/lists apt-get install -y --no-install-recommends "${missing[@]}"
