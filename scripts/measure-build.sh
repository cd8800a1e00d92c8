#!/usr/bin/env bash
# What a clean build and test costs: clones this repository's HEAD (or the commit given)
# into a temporary folder, gives it an empty compiler cache of its own, runs the README's
# test command (scripts/test.sh) under /usr/bin/time and prints the user + system CPU
# minutes. With --twice it then runs the same in a second fresh clone that reuses the
# compiler cache the first run filled, as a CI machine does from one run to the next.
#
#   scripts/measure-build.sh [--twice] [--keep] [commit]
#
# CPU minutes (user + system) are the figure to compare: wall time depends on the number of
# cores and on whatever else the machine runs. The temporary folder (clones, logs, cache)
# is removed at the end unless --keep is given.
#
# Figures, CPU minutes (user + system) of scripts/test.sh in a fresh clone, 8 cores shared
# with other work (so within some 10-20 %):
#   file by file with precompiled headers, empty cache              126 min (75 + 51)
#   batches of eight, no precompiled headers, empty cache            32.6 min (26.7 + 5.9)
#   the same, a second clone in another folder reusing the cache      7.5 min (5.2 + 2.3)
# Per lever, compiler CPU seconds without a cache:
#   companydb_core (17 files): file by file with its header            124 s
#                              batches, no precompiled header            37 s
#   test_platform (11 files):  file by file with its header            213 s (its header 28)
#                              batches, no precompiled header            45 s
#   the 11 files in one batch: with the test header (+28 s to make it)  33 s
#                              without                                  42 s
#                              without, -g0 in place of -g1             39 s
# A precompiled header still saves some 20 % of a batch, but making the headers (one per
# kind and set of Qt modules, 15-28 s each) and loading 136-223 MB into every batch eat
# most of that; -g0 would save 7 % of the test code and lose the line numbers of a
# failing test's stack; lld already links. CMake's own unity builds name their files by
# absolute path, which kept a clone in another folder from reusing the cache; the project's
# batch files name them relative to the source tree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
twice=0
keep=0
commit=""
for arg in "$@"; do
  case "$arg" in
    --twice) twice=1 ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) commit=$arg ;;
  esac
done
commit=$(git -C "$repo" rev-parse "${commit:-HEAD}^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/pryx-measure.XXXXXX")
[ "$keep" -eq 1 ] || trap 'rm -rf "$work"' EXIT
# An empty cache of our own; the runs must not take objects from the user's cache.
export CCACHE_DIR="$work/ccache"
unset CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_DISABLE CCACHE_RECACHE
echo "Measuring $commit in $work"

status=0
run() {  # <name>
  local clone="$work/$1" log="$work/$1.log" times="$work/$1.time"
  git clone -q --no-checkout "$repo" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  ccache -z >/dev/null 2>&1 || true
  local rc=0
  (cd "$clone" && /usr/bin/time -f '%U %S %e' -o "$times" ./scripts/test.sh >"$log" 2>&1) || rc=$?
  # A failed command gets a line of its own before the figures.
  read -r user sys wall < <(tail -n 1 "$times")
  awk -v n="$1" -v u="$user" -v s="$sys" -v w="$wall" -v rc="$rc" 'BEGIN {
    printf "%-6s CPU %.1f min (user %.1f + system %.1f), wall %.1f min, exit %d\n", n, (u + s) / 60, u / 60, s / 60, w / 60, rc }'
  ccache -s 2>/dev/null | sed -n 's/^ *\(Hits\|Misses\): */  cache \1: /p' | head -2 || true
  if [ "$rc" -ne 0 ]; then
    echo "  scripts/test.sh failed; the end of its output:"
    tail -n 30 "$log" | sed 's/^/  | /'
    status=1
  fi
}

run cold
[ "$twice" -eq 1 ] && run warm
[ "$keep" -eq 1 ] && echo "Kept: $work"
exit $status
