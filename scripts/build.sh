#!/usr/bin/env bash
# Installs what is missing and builds into ./build (Ninja).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# The compiler cache stays where ccache keeps it (CCACHE_DIR, else ~/.cache/ccache), outside
# the clone, so a fresh clone reuses what an earlier one compiled: paths below the clone
# are hashed relative to it, and the compile folder is left out of the hash.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Lets ccache cache the files compiled with a precompiled header.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build "$@"
