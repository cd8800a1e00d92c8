#!/usr/bin/env bash
# Holds the verdict of scripts/asan.sh and scripts/tsan.sh on a test program (their shared
# part, scripts/sanitizer-common.sh) with stand-in programs built here with each sanitizer's
# flags (scripts/sanitizer-standin.c says what each does): a report the program writes with
# standard error closed, a child's report, a child whose sanitizer could not run, a child's
# and a forked copy's running as another user (when this runs as root), what that user can
# see and change of the run's folders, an exit with the sanitizers' status and no report,
# names planted in the reports folder (never read, and failing the run), a child whose report
# comes after its test program ended, and a clean program. It needs no sanitizer build (the sanitizers' runtimes come with
# the compiler) and takes about two seconds.
set -euo pipefail
build="$(realpath "${1:?build folder}")"
cd "$(dirname "$0")/.."
work="$build/sanitizer-verdict"
rm -rf "$work"
mkdir -p "$work/asan" "$work/tsan"
# The scripts run from a copy in a folder only the runner may pass through, as from a
# checkout in a home or temporary folder of mode 700: a program of the run acting as another
# user still reads the suppressions.
mkdir -m 700 "$work/checkout"
cp -r scripts "$work/checkout/"
cd "$work/checkout"
source scripts/sanitizer-common.sh
# shellcheck disable=SC2086 # the flags are words
cc -g $ASAN_CXX_FLAGS -o "$work/asan/standin" scripts/sanitizer-standin.c $ASAN_EXE_LINKER_FLAGS
# shellcheck disable=SC2086
cc -g $TSAN_CXX_FLAGS -o "$work/tsan/standin" scripts/sanitizer-standin.c $TSAN_EXE_LINKER_FLAGS -lpthread
sanitizer_reports_start
asan_options
tsan_options
marker="$sanitizer_folder/outside"
echo "a file outside the reports folder" >"$marker"

failures=0
# Runs the stand-in of sanitizer $1 in mode $2 as the script runs a test program and checks
# that the verdict is $3 and, when $4 is given, that the log holds reports of the process $4
# names ("the test program", "started by the tests", "a copy the test program forked").
check() {
  local kind="$1" mode="$2" expected="$3" whose="${4:-}"
  shift "$(($# < 4 ? $# : 4))"
  local log="$work/$kind-$mode.log"
  : >"$log"
  sanitizer_run "$log" "$work/$kind/standin" "$mode" "$@"
  "${kind}_verdict" "$log" "$log.shown"
  local wrong=""
  [ "$result" = "$expected" ] || wrong="the verdict is \"$result\", not \"$expected\""
  if [ -n "$whose" ] && ! grep -q "^== reports of standin (process [0-9]*), $whose\$" "$log"; then
    wrong+="${wrong:+; }no report of standin from $whose"
  fi
  if [ -n "$wrong" ]; then
    echo "FAILED: $kind $mode: $wrong. Its log ($log):"
    sed 's/^/  | /' "$log" | head -40
    failures=$((failures + 1))
  else
    echo "ok: $kind $mode: $result${whose:+ (reports: $whose)}"
  fi
}

kinds=(asan tsan)
if ! "$work/tsan/standin" clean >"$work/tsan-start.log" 2>&1; then
  echo "The thread sanitizer's runtime does not start here; its cases are left out:"
  head -5 "$work/tsan-start.log"
  kinds=(asan)
fi
for kind in "${kinds[@]}"; do
  check "$kind" clean passed
  check "$kind" own "FAILED (sanitizer reports)" "the test program"
  check "$kind" child "FAILED (sanitizer reports)" "started by the tests"
  [ "$kind" = asan ] && check "$kind" child-overflow "FAILED (sanitizer reports)" "started by the tests"
  check "$kind" child-stopped "FAILED (a sanitizer could not run)" "started by the tests"
  if [ "$(id -u)" -eq 0 ]; then
    check "$kind" other-child "FAILED (sanitizer reports)" "started by the tests"
    check "$kind" other-copy "FAILED (sanitizer reports)" "a copy the test program forked"
    # Others can neither see the reports folder's name nor lay options for a process to come.
    check "$kind" other-look passed "" "$sanitizer_folder" "$sanitizer_options"
    if grep -q '^user 65534 may' "$work/$kind-other-look.log"; then
      echo "FAILED: $kind other-look: $(grep '^user 65534 may' "$work/$kind-other-look.log" | paste -sd ';')"
      failures=$((failures + 1))
    fi
  fi
  check "$kind" exit66 "FAILED (exit $SANITIZER_EXIT with no report found)"
  # A link, a second name of a file, a pipe and a folder under report names: each is named in
  # the log, none is read (the file they lead to stays out of the log), nothing waits, and the
  # program fails.
  check "$kind" plant "FAILED (4 name(s) in the reports folder that no sanitizer wrote)" "" "$marker"
  log="$work/$kind-plant.log"
  if grep -q 'a file outside the reports folder' "$log" || [ "$(grep -c '^== left unread: ' "$log")" -ne 4 ]; then
    echo "FAILED: $kind plant: what was planted was read, or not named. Its log ($log):"
    sed 's/^/  | /' "$log" | head -40
    failures=$((failures + 1))
  fi
  # A child that has its fault after its test program ended: the program's verdict is given
  # without it, the next program's log has none of it, and once its report is written the run
  # finds it in the first program's log.
  wrote="$work/$kind-late.written"
  check "$kind" late passed "" "$work/$kind-late.go" "$wrote"
  : >"$work/$kind-late.go"
  for _ in $(seq 600); do [ -e "$wrote" ] && break; sleep 0.05; done
  check "$kind" clean passed
  sanitizer_late_reports
  if [ ! -e "$wrote" ] || [ "${late[*]}" != "$work/$kind-late.log" ] || ! grep -q '^== reports of standin (process [0-9]*), started by the tests$' "$work/$kind-late.log"; then
    echo "FAILED: $kind late: the report written after its program ended was not found in its program's log (late: ${late[*]:-none})"
    failures=$((failures + 1))
  else
    echo "ok: $kind late: found after its program ended, in its program's log"
  fi
  sanitizer_past=()
done
[ "$(id -u)" -eq 0 ] || echo "Not run as root: the cases of another user's child are left out."
if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) of the sanitizer runs' verdict failed."
  exit 1
fi
