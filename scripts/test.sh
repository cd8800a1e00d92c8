#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
# The build and the tests work in a temporary folder of their own and must leave it as they
# found it: what they leave there is listed and fails the run, and the folder goes whatever
# happened.
run_tmp="$(mktemp -d "${TMPDIR:-/tmp}/pryx-tests.XXXXXX")"
trap 'chmod -R u+rwX "$run_tmp" 2>/dev/null; rm -rf "$run_tmp"' EXIT
# Children that a test starts as another user (when run by root) pass through it.
chmod 711 "$run_tmp"
export TMPDIR="$run_tmp"
status=0
./scripts/build.sh
FONTCONFIG_FILE="$(./scripts/test-fonts.sh build/test-fonts)"
export FONTCONFIG_FILE QT_QPA_PLATFORM=offscreen TZ=America/New_York LC_ALL=C.UTF-8
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
(cd build && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
if [ -n "$(ls -A "$run_tmp")" ]; then
  echo "The build or the tests left files in their temporary folder ($run_tmp):" >&2
  ls -lA "$run_tmp" >&2
  if [ "$status" -eq 0 ]; then status=1; fi
fi
exit "$status"
