#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the bundled sample data.
# The demo keeps its own profile and data under build/demo; the user's own profile
# and data folders are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
DEMO="$PWD/build/demo"
mkdir -p "$DEMO/config" "$DEMO/data" "$DEMO/cache"
export XDG_CONFIG_HOME="$DEMO/config" XDG_DATA_HOME="$DEMO/data" XDG_CACHE_HOME="$DEMO/cache"
if [ -x build/tools/sampledata/pryx-sampledata ] && [ ! -f "$DEMO/.sample-ready" ]; then
  build/tools/sampledata/pryx-sampledata --out "$DEMO/data/Marrowby Publishing/Pryx" && touch "$DEMO/.sample-ready"
fi
exec build/app/pryx "$@"
