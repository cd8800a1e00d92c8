#!/usr/bin/env bash
# Holds scripts/in-temp-folder.sh, the temporary folder scripts/test.sh runs the build and the
# tests in, with stand-in commands: one that leaves nothing, one that leaves a file, one that
# leaves a folder it made unreadable, one that fails, one that fails and leaves a file, and
# runs stopped by each signal that stops a run from a terminal. Each run must end with the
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
cases_table=(
  "leaves nothing|0||"
  "leaves a file|1|left-behind.txt|echo left >\"\$TMPDIR/left-behind.txt\""
  "leaves a folder it made unreadable|1|unreadable|mkdir \"\$TMPDIR/unreadable\" && echo left >\"\$TMPDIR/unreadable/file\" && chmod 000 \"\$TMPDIR/unreadable\""
  "fails|3||exit 3"
  "fails and leaves a file|3|left-behind.txt|echo left >\"\$TMPDIR/left-behind.txt\"; exit 3"
)
for row in "${cases_table[@]}"; do
  IFS='|' read -r what expected left script <<<"$row"
  code=0
  GIVEN="$given" TMPDIR="$given" "$runner" bash -c "$own$script" >"$work/said" 2>&1 </dev/null || code=$?
  outcome "$what" "$(judge "$code" "$expected" "$left")"
done

# Stopped as a terminal or a kill of the run's process group stops it, while the command runs
# and has left a file: the run ends with the signal's status and the folder goes. The run has
# a process group of its own, with the signals at their defaults however this was started.
for signal in HUP:129 INT:130 TERM:143; do
  code=0
  GIVEN="$given" TMPDIR="$given" env --default-signal=HUP,INT,TERM setsid --wait "$runner" bash -c "$own"'
read -r _ _ _ _ group _ </proc/$$/stat
echo "$group" >"$TMPDIR/running.tmp" && mv "$TMPDIR/running.tmp" "$TMPDIR/running"
exec sleep 600' >"$work/said" 2>&1 </dev/null &
  run=$!
  running=""
  for _ in $(seq 1200); do
    for running in "$given"/pryx-tests.*/running; do [ -e "$running" ] || running=""; done
    [ -n "$running" ] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$running" ]; then
    kill -KILL "$run" 2>/dev/null || true
    wait "$run" || true
    outcome "stopped by SIG${signal%:*}" "the command did not start"
    continue
  fi
  kill -"${signal%:*}" -- "-$(cat "$running")"
  wait "$run" || code=$?
  outcome "stopped by SIG${signal%:*}" "$(judge "$code" "${signal#*:}" "")"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures of $cases case(s) of the test command's temporary folder failed."
  exit 1
fi
echo "$cases case(s) passed."
