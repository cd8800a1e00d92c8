#!/usr/bin/env bash
# Counts the functions the program defines that nothing in the program refers to, from the
# object files of a build: every global function defined in a program object (libraries,
# the program, the tools the tests build) against every relocation that names it, outside
# debug and unwind tables. Constructors, destructors and other variants of one function
# count as one (grouped by demangled name). Benchmarks are left out: the tests do not
# build them.
#   scripts/xref-unused.sh [-l] [build folder]
# prints "total / referenced nowhere / referenced only by tests"; -l also lists those only
# tests reach, each with the object that defines it.
set -euo pipefail
list=0
if [ "${1:-}" = -l ]; then list=1; shift; fi
build="${1:-$(dirname "$0")/../build}"
cd "$build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Program objects and test objects; CMake's compiler probes and the benchmarks are neither.
find . -name '*.o' -not -path '*/CMakeFiles/[0-9]*' -not -path './bench/*' -not -path './_deps/*' |
  sort >"$tmp/all"
grep '^\./tests/' "$tmp/all" >"$tmp/test" || true
grep -v '^\./tests/' "$tmp/all" >"$tmp/prod"

# Per object, in parallel (each into its own file, so that outputs do not interleave): the
# global functions it defines and the symbols its relocations name, except in debug
# information and unwind tables.
scan() {
  out="$2/$(echo "${1#./}" | tr / _)"
  nm --defined-only "$1" | awk -v o="$1" '$2 == "T" { print $3, o }' >"$out.defs"
  objdump -r "$1" | awk '
    /^RELOCATION RECORDS FOR/ { skip = ($4 ~ /debug|eh_frame/); next }
    !skip && NF == 3 && $1 ~ /^[0-9a-f]+$/ { s = $3; sub(/[-+]0x[0-9a-f]+$/, "", s); print s }' |
    sort -u >"$out.refs"
}
export -f scan
mkdir "$tmp/p" "$tmp/t"
xargs -a "$tmp/prod" -d '\n' -P 4 -I{} bash -c 'scan "$1" "$2"' _ {} "$tmp/p"
xargs -a "$tmp/test" -d '\n' -P 4 -I{} bash -c 'scan "$1" "$2"' _ {} "$tmp/t"
cat "$tmp"/p/*.defs | sort -u -k1,1 >"$tmp/defs"
cat "$tmp"/p/*.refs | sort -u >"$tmp/prodrefs"
cat "$tmp"/t/*.refs | sort -u >"$tmp/testrefs"

# Group the variants of a function by demangled name: used when any variant is.
cut -d' ' -f1 "$tmp/defs" | c++filt >"$tmp/demangled"
paste -d'\t' "$tmp/demangled" "$tmp/defs" | awk -F'\t' -v P="$tmp/prodrefs" -v T="$tmp/testrefs" '
  BEGIN { while ((getline s < P) > 0) prod[s] = 1; while ((getline s < T) > 0) test[s] = 1 }
  { split($2, d, " "); name = $1; obj[name] = d[2]
    if (d[1] in prod) p[name] = 1; else if (d[1] in test) t[name] = 1; else seen[name] = seen[name] }
  END { for (n in obj) print (n in p ? "P" : n in t ? "T" : "N") "\t" obj[n] "\t" n }' |
  sort -t$'\t' -k3 >"$tmp/result"

total=$(wc -l <"$tmp/result")
nowhere=$(grep -c '^N' "$tmp/result" || true)
onlytests=$(grep -c '^T' "$tmp/result" || true)
echo "functions $total / referenced nowhere $nowhere / referenced only by tests $onlytests"
if [ "$list" = 1 ]; then
  grep '^T' "$tmp/result" | cut -f2- | sed -E 's|^[^\t]*CMakeFiles/([^/]*)\.dir/[^\t]*|\1|'
fi
