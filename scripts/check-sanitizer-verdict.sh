#!/usr/bin/env bash
# Holds the verdict of scripts/asan.sh and scripts/tsan.sh on a test program (their shared
# part, scripts/sanitizer-common.sh) with stand-in programs built here with each sanitizer's
# flags (scripts/sanitizer-standin.c says what each does): a report the program writes with
# standard error closed, a child's report, a child whose sanitizer could not run, a child's
# and a forked copy's running as another user (when this runs as root), what that user can
# see and change of the run's folders, an exit with the sanitizers' status and no report,
# names planted in the reports folder (never read, and failing the run), a child whose report
# comes after its test program ended, and a clean program. It then runs scripts/asan.sh and
# scripts/tsan.sh themselves on stand-in test programs (their SANITIZER_PREBUILT), to hold what
# the scripts make of a verdict: their exit status with a program that has reports, with a
# report written after its program ended, and with a ctest test and a test program that
# differ, and with a batch none of whose objects was built (nothing compiled on its own). It
# needs no sanitizer build (the sanitizers' runtimes come with the compiler) and takes a
# minute or two (four beside the whole suite on a loaded machine).
#
# The cases of another user's child need root. Run by another user, or where the thread
# sanitizer's runtime does not start, it runs the cases it can and ends with
# SANITIZER_VERDICT_SKIPPED, which ctest counts as a test skipped, never passed; run by root,
# it also runs itself so as user 65534 and holds that outcome.
set -euo pipefail
SANITIZER_VERDICT_SKIPPED=77
# SANITIZER_VERDICT_KINDS="asan" narrows the cases to one sanitizer's.
read -r -a kinds <<<"${SANITIZER_VERDICT_KINDS:-asan tsan}"
for kind in "${kinds[@]}"; do
  [[ $kind == asan || $kind == tsan ]] || { echo "No such sanitizer: $kind (SANITIZER_VERDICT_KINDS)." >&2; exit 2; }
done
build="$(realpath "${1:?build folder}")"
cd "$(dirname "$0")/.."
work="$build/sanitizer-verdict"
rm -rf "$work"
mkdir -p "$work/asan" "$work/tsan"
# The scripts run from a copy in a folder only the runner may pass through, as from a
# checkout in a home or temporary folder of mode 700: a program of the run acting as another
# user still reads the suppressions. Its name holds a space, as a checkout's may.
mkdir -m 700 "$work/check out"
cp -r scripts "$work/check out/"
cd "$work/check out"
source scripts/sanitizer-common.sh
# Built as the build's commands are: the flags are the one text CMake is given, which the
# shell running each command splits (the thread sanitizer's name a file of the checkout).
for kind in "${kinds[@]}"; do
  flags="${kind^^}_CXX_FLAGS[@]" linker_flags="${kind^^}_EXE_LINKER_FLAGS[@]"
  sh -c "cc -g $(sanitizer_cmake_flags "${!flags}") -o \"\$1\" scripts/sanitizer-standin.c \
    $(sanitizer_cmake_flags "${!linker_flags}") -lpthread" _ "$work/$kind/standin" ||
    { echo "FAILED: the stand-in does not build with the flags of scripts/$kind.sh's build."; exit 1; }
done
sanitizer_reports_start
asan_options
tsan_options
marker="$sanitizer_folder/outside"
echo "a file outside the reports folder" >"$marker"

failures=0
cases=0
left_out=()
# Counts a case and says how it went: $2 says what was wrong, empty when nothing was; the log
# $3 is shown when something was.
case_outcome() {  # name wrong log what-went-right
  cases=$((cases + 1))
  if [ -n "$2" ]; then
    echo "FAILED: $1: $2. Its log ($3):"
    sed 's/^/  | /' "$3" | head -60
    failures=$((failures + 1))
  else
    echo "ok: $1: $4"
  fi
}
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
  case_outcome "$kind $mode" "$wrong" "$log" "$result${whose:+ (reports: $whose)}"
}

if [[ " ${kinds[*]} " == *" tsan "* ]] && ! "$work/tsan/standin" clean >"$work/tsan-start.log" 2>&1; then
  echo "The thread sanitizer's runtime does not start here; its cases are left out:"
  head -5 "$work/tsan-start.log"
  if [[ " ${kinds[*]} " == *" asan "* ]]; then kinds=(asan); else kinds=(); fi
  left_out+=("every case of the thread sanitizer")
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
  else
    left_out+=("$kind other-child" "$kind other-copy" "$kind other-look")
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
  wrong=""
  if [ ! -e "$wrote" ] || [ "${late[*]}" != "$work/$kind-late.log" ] || ! grep -q '^== reports of standin (process [0-9]*), started by the tests$' "$work/$kind-late.log"; then
    wrong="the report written after its program ended was not found in its program's log (late: ${late[*]:-none})"
  fi
  case_outcome "$kind late" "$wrong" "$work/$kind-late.log" "found after its program ended, in its program's log"
  sanitizer_past=()
done

# The scripts end to end, each run on a build folder laid out here in the checkout as a build's
# (what sanitizer_programs and the compile-alone step read), whose test programs are links
# to the stand-in named test_<mode>. ctest's list has the tests that run no test program too.
# Its one batch has two files, the second of which asan.sh compiles on its own, in the
# checkout whose path holds a space; with "unbuilt" first, the batch's object was never built.
standin_build() {  # [unbuilt] folder kind ctest-tests... -- test-programs...
  local built=1
  if [ "$1" = unbuilt ]; then built=0; shift; fi
  local folder="$1" kind="$2" batch
  shift 2
  mkdir -p "$folder/tests" "$folder/batches/standin" "$folder/CMakeFiles"
  : >"$folder/CMakeCache.txt"
  batch="$PWD/$folder/batches/standin/batch_0.c"
  printf '#include "scripts/%s"\n' tsan-clone.c sanitizer-standin.c >"$batch"
  [ "$built" -eq 0 ] || : >"$folder/CMakeFiles/standin.o"
  # A path in a ninja build line.
  batch="${batch//\$/\$\$}"
  batch="${batch// /\$ }"
  batch="${batch//:/\$:}"
  {
    printf 'rule CXX_COMPILER__standin\n  command = cc -o $out -c $in\n'
    printf 'rule CXX_EXECUTABLE_LINKER__standin\n  command = false\n'
    printf 'build CMakeFiles/standin.o: CXX_COMPILER__standin %s\n' "$batch"
  } >"$folder/build.ninja"
  for name in "${SANITIZER_OTHER_TESTS[@]}"; do echo "add_test($name standin)"; done >"$folder/CTestTestfile.cmake"
  while [ "$1" != -- ]; do
    echo "add_test($1 standin)" >>"$folder/CTestTestfile.cmake"
    shift
  done
  shift
  for name in "$@"; do
    ln -s "$work/$kind/standin" "$folder/tests/$name"
    echo "build tests/$name: CXX_EXECUTABLE_LINKER__standin" >>"$folder/build.ninja"
  done
}

# Runs scripts/$kind.sh on the stand-in build $folder with the test programs $run_programs
# (all when empty) and the arguments that follow, and checks that it ends with the status
# $expected and says each line of $lines. The options this check set are not the run's.
script_case() {  # name kind folder run_programs expected lines [arguments...]
  local what="$1" kind="$2" folder="$3" run_programs="$4" expected="$5" lines="$6"
  shift 6
  local log="$work/$kind-script-$what.log" code=0 line wrong=""
  env -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS -u TSAN_OPTIONS \
    ASAN_PROGRAMS="$run_programs" TSAN_PROGRAMS="$run_programs" ASAN_ALONE=all SANITIZER_PREBUILT="$folder" \
    "scripts/$kind.sh" "$@" >"$log" 2>&1 </dev/null || code=$?
  [ "$code" -eq "$expected" ] || wrong="it ended with status $code, not $expected"
  while IFS= read -r line; do
    grep -qF -- "$line" "$log" || wrong+="${wrong:+; }it did not say \"$line\""
  done <<<"$lines"
  case_outcome "$kind.sh $what" "$wrong" "$log" "status $code"
}

for kind in "${kinds[@]}"; do
  folder="standin-$kind"
  standin_build "$folder" "$kind" test_clean test_own test_late test_release -- test_clean test_own test_late test_release
  standin_build "$folder-gone" "$kind" test_clean test_gone -- test_clean
  standin_build "$folder-extra" "$kind" test_clean -- test_clean test_own
  clean="passed"
  [ "$kind" = tsan ] && clean="clean"
  alone=""
  [ "$kind" = asan ] && alone=$'\nevery file of the batches compiles on its own (1 checked)'
  script_case clean "$kind" "$folder" test_clean 0 "test_clean: $clean,$alone"
  # A check that finds nothing to compile on its own fails the run: it checked nothing.
  if [ "$kind" = asan ]; then
    standin_build unbuilt "$folder-unbuilt" "$kind" test_clean -- test_clean
    script_case unbuilt "$kind" "$folder-unbuilt" test_clean 1 "test_clean: $clean,
FAILED: the files of the batches were not compiled on their own
None of the objects of the 1 batch(es) of the build was found: no file was compiled on its own."
  fi
  # The program with a report fails the run; the one after it still runs.
  script_case reports "$kind" "$folder" "test_own test_clean" 1 "test_own: FAILED (sanitizer reports),
test_clean: $clean,"
  # A report that a child of test_late writes once test_release runs.
  script_case late "$kind" "$folder" "test_late test_release" 1 "test_late: $clean,
test_release: $clean,
FAILED: reports written after their test program ended, added to: $folder/test_late.$kind.log" \
    "$work/$kind-script.go" "$work/$kind-script.written"
  # Where ctest's list and the build's test programs differ, no program runs and the
  # difference is named.
  script_case gone "$kind" "$folder-gone" "" 2 "ctest test that is not a test program under tests/: test_gone"
  script_case extra "$kind" "$folder-extra" "" 2 "test program under tests/ that ctest does not run: test_own"
done

# Run by another user, the check leaves out the cases that need root and says so with
# SANITIZER_VERDICT_SKIPPED, never as a pass: held from root's run by a run of the address
# sanitizer's cases as user 65534, from a copy of the scripts that user owns, with a home it
# cannot write. The copy lies in the run's folder, which that user may pass through wherever
# the checkout and the temporary folder lie.
if [ "$(id -u)" -eq 0 ]; then
  other="$sanitizer_folder/as-another-user"
  mkdir -p "$other/checkout" "$other/build"
  cp -r scripts "$other/checkout/"
  chown -R 65534:65534 "$other"
  log="$work/as-another-user.log"
  code=0
  setpriv --reuid=65534 --regid=65534 --clear-groups env -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS -u TSAN_OPTIONS HOME=/nonexistent TMPDIR="$other" SANITIZER_VERDICT_KINDS=asan \
    "$other/checkout/scripts/check-sanitizer-verdict.sh" "$other/build" >"$log" 2>&1 </dev/null || code=$?
  wrong=""
  [ "$code" -eq "$SANITIZER_VERDICT_SKIPPED" ] || wrong="it ended with status $code, not $SANITIZER_VERDICT_SKIPPED"
  for line in "case(s) passed; left out (they need root" "  asan other-child" "  asan other-copy" "  asan other-look"; do
    grep -qF -- "$line" "$log" || wrong+="${wrong:+; }it did not say \"$line\""
  done
  case_outcome "another user's run" "$wrong" "$log" "skipped (status $code), naming the cases that need root"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures of $cases case(s) of the sanitizer runs' verdict failed."
  exit 1
fi
if [ "${#left_out[@]}" -gt 0 ]; then
  echo "$cases case(s) passed; left out (they need root, or a thread sanitizer that starts):"
  printf '  %s\n' "${left_out[@]}"
  exit "$SANITIZER_VERDICT_SKIPPED"
fi
echo "$cases case(s) passed."
