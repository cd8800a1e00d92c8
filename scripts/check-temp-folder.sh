#!/usr/bin/env bash
# Holds scripts/in-temp-folder.sh, the temporary folder scripts/test.sh runs the build and the
# tests in, with stand-in commands: one that leaves nothing, one that leaves a file, one that
# leaves a folder it made unreadable, one that fails, one that fails and leaves a file, and
# runs stopped by each signal that stops a run from a terminal; and scripts/test.sh itself,
# with a ctest that stands in, leaving nothing, a file, or a file and failing. Each run must end with the
# command's status (1 for a leftover after a success), name what was left before removing it,
# and leave the temporary folder it was given (whose name holds a space) as it found it.
set -euo pipefail
cd "$(dirname "$0")/.."
runner="$PWD/scripts/in-temp-folder.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pryx-temp-folder-check.XXXXXX")
trap 'chmod -R u+rwX -- "$work" 2>/dev/null; rm -rf -- "$work"' EXIT
given="$work/given tmp é"
mkdir "$given"
failures=0
cases=0

# Says how the case $1 went: $2 what was wrong, empty when nothing was.
outcome() {
  cases=$((cases + 1))
  if [ -n "$2" ]; then
    echo "FAILED: $1: $2. What the run said:"
    sed 's/^/  | /' "$work/said" | head -40
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

# What is wrong with the run just made: its status $1 against $2, the name $3 it must have
# said was left (none when empty), and whatever it left in the folder it was given.
judge() {
  local wrong=""
  [ "$1" -eq "$2" ] || wrong="it ended with status $1, not $2"
  if [ -n "$3" ] && ! grep -q "left files in their temporary folder" "$work/said"; then
    wrong+="${wrong:+; }it did not say that something was left"
  fi
  if [ -n "$3" ] && ! grep -qF -- "$3" "$work/said"; then
    wrong+="${wrong:+; }it did not name $3"
  fi
  if [ -z "$3" ] && grep -q "left files" "$work/said"; then
    wrong+="${wrong:+; }it said that something was left"
  fi
  if [ -n "$(ls -A -- "$given")" ]; then
    wrong+="${wrong:+; }it left $(ls -A -- "$given" | paste -sd ' ') in the temporary folder it was given"
    chmod -R u+rwX -- "$given" 2>/dev/null
    find "$given" -mindepth 1 -delete
  fi
  printf '%s' "$wrong"
}

# The commands, each a shell script of its own; what they do with the folder goes through
# TMPDIR, which must be a folder of the run's own that others may pass through.
own='case "${TMPDIR%/*}/" in "$GIVEN/") ;; *) exit 90 ;; esac
case "${TMPDIR##*/}" in pryx-tests.??????) ;; *) exit 91 ;; esac
[ "$(stat -c %a "$TMPDIR")" = 711 ] || exit 92
'
# scripts/test.sh runs the build and the tests so: a copy of it, in a checkout of its own with
# a build that stands in and a ctest on PATH that does as the case says, must pass the run's
# arguments on to ctest, run in the build folder in a temporary folder of the run's own.
checkout="$work/checkout é \$x"
mkdir -p "$checkout/scripts" "$checkout/build" "$work/bin"
cp scripts/test.sh scripts/in-temp-folder.sh "$checkout/scripts/"
printf '#!/bin/sh\n' >"$checkout/scripts/build.sh"
printf '#!/bin/sh\necho "$1/fonts.conf"\n' >"$checkout/scripts/test-fonts.sh"
{
  printf '#!/usr/bin/env bash\n%s' "$own"
  printf 'echo "ctest ran in $PWD with: $*"\neval "$CTEST_DOES"\n'
} >"$work/bin/ctest"
chmod +x "$checkout/scripts/build.sh" "$checkout/scripts/test-fonts.sh" "$work/bin/ctest"
ran="ctest ran in $checkout/build with: --output-on-failure -j$(nproc) -R a b"

# Each case runs through the runner itself, or through test.sh (what it says ctest does).
cases_table=(
  "runner|leaves nothing|0||"
  "runner|leaves a file|1|left-behind.txt|echo left >\"\$TMPDIR/left-behind.txt\""
  "runner|leaves a folder it made unreadable|1|unreadable|mkdir \"\$TMPDIR/unreadable\" && echo left >\"\$TMPDIR/unreadable/file\" && chmod 000 \"\$TMPDIR/unreadable\""
  "runner|fails|3||exit 3"
  "runner|fails and leaves a file|3|left-behind.txt|echo left >\"\$TMPDIR/left-behind.txt\"; exit 3"
  "test.sh|the tests leave nothing|0||"
  "test.sh|the tests leave a file|1|left-behind.txt|echo left >\"\$TMPDIR/left-behind.txt\""
  "test.sh|the tests fail and leave a file|8|left-behind.txt|echo left >\"\$TMPDIR/left-behind.txt\"; exit 8"
)
for row in "${cases_table[@]}"; do
  IFS='|' read -r via what expected left script <<<"$row"
  code=0
  if [ "$via" = runner ]; then
    GIVEN="$given" TMPDIR="$given" "$runner" bash -c "$own$script" >"$work/said" 2>&1 </dev/null || code=$?
    outcome "$what" "$(judge "$code" "$expected" "$left")"
    continue
  fi
  PATH="$work/bin:$PATH" GIVEN="$given" TMPDIR="$given" CTEST_DOES="$script" "$checkout/scripts/test.sh" -R "a b" >"$work/said" 2>&1 </dev/null || code=$?
  wrong=$(judge "$code" "$expected" "$left")
  grep -qxF -- "$ran" "$work/said" || wrong+="${wrong:+; }ctest did not run in the build folder with the run's arguments"
  outcome "test.sh, $what" "$wrong"
done

# Stopped as a terminal or a kill of the run's process group stops it, while the command runs
# and has left a file: the run ends with the signal's status once the command, which takes a
# moment to end on the signal, has ended, and the folder goes; nothing of the run is left
# running. The run has a process group of its own, with the signals at their defaults however
# this was started. The command's wait is a job in the background, where bash ignores SIGINT:
# the command ends it itself.
ended="$work/command ended"
for signal in HUP:129 INT:130 TERM:143; do
  code=0
  rm -f -- "$ended"
  GIVEN="$given" TMPDIR="$given" ENDED="$ended" env --default-signal=HUP,INT,TERM setsid --wait "$runner" bash -c "$own"'
trap '\''kill "$!" 2>/dev/null; sleep 0.3; : >"$ENDED"; exit 0'\'' HUP INT TERM
read -r _ _ _ _ group _ </proc/$$/stat
echo "$group" >"$TMPDIR/running.tmp" && mv "$TMPDIR/running.tmp" "$TMPDIR/running"
sleep 600 &
wait' >"$work/said" 2>&1 </dev/null &
  run=$!
  running=""
  for _ in $(seq 1200); do
    for running in "$given"/pryx-tests.*/running; do [ -e "$running" ] || running=""; done
    [ -n "$running" ] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$running" ]; then
    kill -KILL -- "-$run" 2>/dev/null || kill -KILL "$run" 2>/dev/null || true
    wait "$run" || true
    outcome "stopped by SIG${signal%:*}" "the command did not start"
    continue
  fi
  group=$(cat "$running")
  kill -"${signal%:*}" -- "-$group"
  wait "$run" || code=$?
  wrong=$(judge "$code" "${signal#*:}" "")
  [ -e "$ended" ] || wrong+="${wrong:+; }it ended before its command did"
  if left=$(pgrep -a -g "$group"); then
    wrong+="${wrong:+; }it left running: $(printf '%s' "$left" | paste -sd ';')"
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  outcome "stopped by SIG${signal%:*}" "$wrong"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures of $cases case(s) of the test command's temporary folder failed."
  exit 1
fi
echo "$cases case(s) passed."
