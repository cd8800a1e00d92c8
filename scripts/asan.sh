#!/usr/bin/env bash
# Builds every test program with the address and undefined-behaviour sanitizers in
# build-asan/ (apart from the normal build) and runs them all. It catches use after free,
# overruns, leaks, mismatched new/delete and calls on half-destroyed objects (a slot
# running during a destructor shows as a UBSan "vptr" report). Run it, and scripts/tsan.sh,
# before finishing a change that touches object lifetimes or threads; it is not part of CI
# (the build takes a while). ASAN_JOBS sets the build's parallelism; extra arguments go to
# every test program (e.g. --gtest_filter=MainFrameTest.*); ASAN_PROGRAMS="test_tools test_app"
# builds and runs only those. Every file of the batches is also compiled on its own
# (scripts/compile-alone.sh; ASAN_ALONE=changed or none narrows that for a quick run).
#
# Qt WebEngine (Chromium) is not built with the sanitizer; scripts/asan.supp,
# scripts/lsan.supp and scripts/asan-mismatch.supp list the few reports that come from it
# and the system libraries alone, each with its reason. Anything else reported is a real
# fault. A program that crashes is reported as such, and the others still run.
#
# SANITIZER_PREBUILT=FOLDER (a folder of the checkout) runs the test programs of the build
# folder FOLDER as they stand, in place of build-asan/'s: nothing is installed, configured or
# built. scripts/check-sanitizer-verdict.sh runs the script so on stand-in test programs, in a
# folder it lays out as a build's (build.ninja with the batch's compile command, CTestTestfile.cmake,
# CMakeCache.txt and the programs under tests/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-common.sh
jobs="${ASAN_JOBS:-3}"
build="${SANITIZER_PREBUILT:-build-asan}"
if [ -z "${SANITIZER_PREBUILT:-}" ]; then
  ./scripts/setup.sh
  # Configured each time, before the test programs are listed: a test program added since the
  # last run is built and run, and a folder made by an older version of this script gets
  # today's flags (when nothing changed, nothing is rebuilt).
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRYX_BATCH=ON \
    -DCMAKE_CXX_FLAGS="$(sanitizer_cmake_flags "${ASAN_CXX_FLAGS[@]}")" \
    -DCMAKE_EXE_LINKER_FLAGS="$(sanitizer_cmake_flags "${ASAN_EXE_LINKER_FLAGS[@]}")" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(sanitizer_cmake_flags "${ASAN_SHARED_LINKER_FLAGS[@]}")" >/dev/null
fi
sanitizer_programs "$build" "${ASAN_PROGRAMS:-}" || exit 2
[ "${#programs[@]}" -gt 0 ] || { echo "No test program to run." >&2; exit 2; }
[ -n "${SANITIZER_PREBUILT:-}" ] || sanitizer_build "$build" "$jobs" "${programs[@]}"

# Each file of the batches is also compiled on its own, beside the tests and at a lower
# priority (scripts/compile-alone.sh says why, and what it costs).
source scripts/compile-alone.sh
compile_alone_start "$build"

sanitizer_test_env "$build"
sanitizer_reports_start
asan_options

status=0
summary=()
for program in "${programs[@]}"; do
  log="$build/$program.asan.log"
  : >"$log"
  echo "== $program"
  sanitizer_run "$log" "$build/tests/$program" "$@"
  asan_verdict "$log" "$log.shown"
  [ "$result" = passed ] || status=1
  summary+=("$program: $result, $counts; $(sanitizer_test_counts "$log") (log: $log)")
  head -80 "$log.shown"
  rm -f "$log.shown"
done
compile_alone_finish "$build" || status=1
alone="$compile_alone_said"
sanitizer_late_reports
if [ "${#late[@]}" -gt 0 ]; then
  status=1
  summary+=("FAILED: reports written after their test program ended, added to: ${late[*]}")
fi
echo
echo "Address sanitizer summary:"
printf '  %s\n' "${summary[@]}" "$alone"
exit $status
