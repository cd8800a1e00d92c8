#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program.
# Quiet and quick when everything is already present.
set -euo pipefail

# The only fonts the program and its tests may count on; scripts/test.sh runs the suite with
# these alone, whatever else the machine has.
FONT_PACKAGES=(fonts-dejavu-core)
if [ "${1:-}" = "--font-packages" ]; then
  echo "${FONT_PACKAGES[@]}"
  exit 0
fi

PACKAGES=(
  "${FONT_PACKAGES[@]}"
  cmake ninja-build g++ lld pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-webengine-dev qt6-webengine-dev-tools
  qt6-pdf-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libglx-dev libvulkan-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev
  libespeak-ng-dev espeak-ng-data qtkeychain-qt6-dev
  libssl-dev libsodium-dev libqpdf-dev libgtest-dev libgmock-dev
  xvfb xauth tango-icon-theme desktop-file-utils shared-mime-info
  # The locale sources the build compiles the tests' user locales from (de_DE, ja_JP, ...).
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
