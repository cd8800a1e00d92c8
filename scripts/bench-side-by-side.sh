#!/usr/bin/env bash
# Times a benchmark side by side with the same benchmark at an earlier commit, on this machine
# and in one run, so that what is compared shares the machine's load.
#
#   scripts/bench-side-by-side.sh [-n RUNS] [-k DIR] [-s | -p PROGRAM] REV BENCH [ARGS...]
#
# BENCH is a benchmark's name without "bench_" (portfolio_window, set_recovery, ...). The
# earlier commit REV is checked out (detached) under build/side-by-side/REV and built there;
# this tree's benchmark is built in build/. With -s, this tree's source of the benchmark is
# built at REV too, so that both sides time the same steps the same way (the benchmark must
# then compile against REV). With -p, for a benchmark that takes the program it measures as an
# argument (the server benchmarks), REV's side is this tree's benchmark too, given REV's build
# of PROGRAM (a target: pryx-publisher-server) before ARGS: so a commit from before the
# benchmark was written is measured by it. The two run RUNS times (5 unless told), one after the other, REV
# first. Every line of a benchmark's output that gives a time ("...: 12.3 ms",
# "name   12.3 ms ...", "...: 4.5 s") is a step, named by the text before its figure (a name met
# again in one run is numbered: "name #2"); the table gives each step's median at REV and
# here and their ratio, then the steps only one side has. The CPU time of each run's whole
# process (user and system, its waited-for children included) is a step of its own. With -k,
# each run's whole output is kept in DIR (old.N and new.N, N the run), for figures the table
# does not give.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
same_source=
program=
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -s) same_source=1; shift ;;
    -p) program="$2"; shift 2 ;;
    -k) keep="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { sed -n '4,21p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ -z "$same_source" ] || [ -z "$program" ] || { echo "-s and -p do not go together" >&2; exit 2; }
[ -z "$program" ] || [[ "$program" =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "no such program target: $program" >&2; exit 2; }
rev="$1" name="$2"; shift 2
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a whole number above 0" >&2; exit 2; }
[[ "$name" =~ ^[A-Za-z0-9_]+$ ]] || { echo "no such benchmark name: $name" >&2; exit 2; }
sha=$(git rev-parse --verify --quiet "$rev^{commit}") || { echo "no such commit: $rev" >&2; exit 2; }
short=${sha:0:10}
here=$(git rev-parse --short=10 HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] || here="$here+changes"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
configure() { [ -f "$1/build.ninja" ] || cmake -S "$2" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }

./scripts/setup.sh
configure build .
cmake --build build --target "bench_$name" >/dev/null
old="build/side-by-side/$short"
if [ ! -e "$old/.git" ]; then
  mkdir -p build/side-by-side
  git worktree add --force --detach "$old" "$sha" >/dev/null
fi
if [ -n "$same_source" ]; then
  [ -f "bench/$name.cpp" ] || { echo "no source bench/$name.cpp to build at $short" >&2; exit 2; }
  cp "bench/$name.cpp" "$old/bench/$name.cpp"
  short="$short+this-bench"
else
  git -C "$old" checkout --quiet -- bench
fi
configure "$old/build" "$old"
if [ -n "$program" ]; then
  cmake --build build --target "$program" >/dev/null
  cmake --build "$old/build" --target "$program" >/dev/null
  # Where the target's program lies in this tree's build, and so in REV's.
  built=$(find build -path build/side-by-side -prune -o -type f -name "$program" -perm -u+x -print -quit)
  [ -n "$built" ] && [ -x "$old/$built" ] || { echo "no program $program built at $short" >&2; exit 2; }
  short="$short+this-bench"
  old_bench=(build/bench/"bench_$name" "$PWD/$old/$built")
else
  cmake --build "$old/build" --target "bench_$name" >/dev/null
  old_bench=("$old/build/bench/bench_$name")
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Runs a benchmark into FILE, then adds its process's CPU time in milliseconds: bash's `times`
# in a subshell of its own gives the user and system time of the children it waited for.
run() {
  local file="$1"; shift
  (
    "$@" >"$file" 2>/dev/null || exit 1
    times >"$file.cpu"  # here, not in a pipe's subshell, whose children are none
    awk 'NR == 2 {
      for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); ms[i] = (t[1] * 60 + t[2]) * 1000 }
      printf "process user CPU: %.0f ms\nprocess system CPU: %.0f ms\n", ms[1], ms[2] }' "$file.cpu" >>"$file"
  )
}
for ((i = 1; i <= runs; i++)); do
  echo "run $i of $runs" >&2
  run "$out/old.$i" "${old_bench[@]}" "$@" || echo "the run at $short failed (run $i)" >&2
  run "$out/new.$i" "build/bench/bench_$name" "$@" || echo "this tree's run failed (run $i)" >&2
done

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  for ((i = 1; i <= runs; i++)); do cp "$out/old.$i" "$out/new.$i" "$keep/"; done
fi
# The runs' outputs in the order they ran (the temporary folder's path may hold a space).
outputs=()
for ((i = 1; i <= runs; i++)); do outputs+=("$out/old.$i" "$out/new.$i"); done
echo "bench_$name $*: $runs runs each, alternating; load average now $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v runs="$runs" -v oldname="$short" -v newname="$here" '
  FNR == 1 { side = (FILENAME ~ /\/old\.[0-9]+$/) ? "old" : "new"; split("", seen) }
  {
    if (!match($0, /[0-9][0-9,]*(\.[0-9]+)? (ms|s)([^A-Za-z]|$)/)) next
    label = substr($0, 1, RSTART - 1)
    figure = substr($0, RSTART, RLENGTH)
    gsub(/^[ \t]+|[ \t:=,(]+$/, "", label)
    if (label == "") next
    split(figure, parts, " ")
    value = parts[1]; gsub(/,/, "", value); value += 0
    if (parts[2] ~ /^s/) value *= 1000
    if (++seen[label] > 1) label = label " #" seen[label]
    if (!(label in order)) { order[label] = ++count; names[count] = label }
    n = ++counts[side, label]
    values[side, label, n] = value
  }
  function median(side, label,    n, i, j, t, a) {
    n = counts[side, label]
    if (n == 0) return -1
    for (i = 1; i <= n; i++) a[i] = values[side, label, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    wo = length(oldname) > 12 ? length(oldname) : 12
    wn = length(newname) > 12 ? length(newname) : 12
    printf "%-60s %*s %*s %7s\n", "step (median, ms)", wo, oldname, wn, newname, "ratio"
    for (k = 1; k <= count; k++) {
      label = names[k]; o = median("old", label); w = median("new", label)
      shown = (length(label) > 60) ? substr(label, 1, 57) "..." : label
      if (o < 0 || w < 0) { only = only sprintf("  %s (only %s)\n", label, o < 0 ? newname : oldname); continue }
      printf "%-60s %*.1f %*.1f %7s\n", shown, wo, o, wn, w, (o > 0 ? sprintf("%.2fx", w / o) : "-")
    }
    if (only != "") printf "steps one side lacks:\n%s", only
  }' "${outputs[@]}"
