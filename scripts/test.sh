#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
FONTCONFIG_FILE="$(./scripts/test-fonts.sh build/test-fonts)"
export FONTCONFIG_FILE QT_QPA_PLATFORM=offscreen TZ=America/New_York LC_ALL=C.UTF-8
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
