#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
# The build and the tests work in a temporary folder of their own and must leave it as they
# found it: what they leave there is listed and fails the run, and the folder goes whatever
# happened (scripts/in-temp-folder.sh).
if [ "${1:-}" != --in-temp-folder ]; then
  exec ./scripts/in-temp-folder.sh ./scripts/test.sh --in-temp-folder "$@"
fi
shift
./scripts/build.sh
FONTCONFIG_FILE="$(./scripts/test-fonts.sh build/test-fonts)"
export FONTCONFIG_FILE QT_QPA_PLATFORM=offscreen TZ=America/New_York LC_ALL=C.UTF-8
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
cd build
exec ctest --output-on-failure -j"$(nproc)" "$@"
