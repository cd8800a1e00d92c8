#!/usr/bin/env bash
# Builds every test program with the thread sanitizer in build-tsan/ (apart from the
# normal build) and runs them all. Run it before finishing any change that touches
# threads; it is not part of CI (the build takes a while). TSAN_JOBS sets the build's
# parallelism (3 by default); extra arguments go to every test program (e.g.
# --gtest_filter=LogonTest.*); TSAN_PROGRAMS="test_online test_app" runs only those.
#
# Qt and the system libraries are not built with the sanitizer, so what they do
# between threads is invisible to it; scripts/tsan.supp lists the few reports that come
# from that alone, each naming only their frames, with its reason. Anything else it
# reports is a real fault. A program that crashes is reported as such, and the others
# still run.
#
# SANITIZER_PREBUILT=FOLDER (a folder of the checkout) runs the test programs of the build
# folder FOLDER as they stand, in place of build-tsan/'s: nothing is installed, configured or
# built. scripts/check-sanitizer-verdict.sh runs the script so on stand-in test programs, in a
# folder it lays out as a build's (build.ninja, CTestTestfile.cmake and the programs under
# tests/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-common.sh
jobs="${TSAN_JOBS:-3}"
build="${SANITIZER_PREBUILT:-build-tsan}"
if [ -z "${SANITIZER_PREBUILT:-}" ]; then
  ./scripts/setup.sh
  # Configured each time, so a folder made by an older version of this script gets today's flags.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$(sanitizer_cmake_flags "${TSAN_CXX_FLAGS[@]}")" \
    -DCMAKE_EXE_LINKER_FLAGS="$(sanitizer_cmake_flags "${TSAN_EXE_LINKER_FLAGS[@]}")" >/dev/null
fi
sanitizer_programs "$build" "${TSAN_PROGRAMS:-}" || exit 2
[ "${#programs[@]}" -gt 0 ] || { echo "No test program to run." >&2; exit 2; }
[ -n "${SANITIZER_PREBUILT:-}" ] || sanitizer_build "$build" "$jobs" "${programs[@]}"

sanitizer_test_env "$build"
sanitizer_reports_start
# A child that QProcess starts gets a copy of its parent's memory instead of sharing it until
# it execs, in the test programs and in every program they start, so that the sanitizer
# still sees the thread that started it afterwards (scripts/tsan-clone.c says how it lost
# it). A test program run by hand from build-tsan/ needs the same LD_PRELOAD. The programs
# load a copy in the run's folder: LD_PRELOAD cannot name a path with a space, and a child
# running as another user may not pass through the checkout's folders.
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$build/tsan-clone.so" scripts/tsan-clone.c
install -m 644 -- "$build/tsan-clone.so" "$sanitizer_folder/tsan-clone.so"
export LD_PRELOAD="$sanitizer_folder/tsan-clone.so${LD_PRELOAD:+ $LD_PRELOAD}"
# Everything runs about ten times slower under the sanitizer (the sample data generator
# included); tests that wait for a child process wait that much longer.
export PRYX_TEST_SLOWDOWN=10
tsan_options

status=0
summary=()
for program in "${programs[@]}"; do
  log="$build/$program.tsan.log"
  : >"$log"
  echo "== $program"
  sanitizer_run "$log" "$build/tests/$program" "$@"
  tsan_verdict "$log"
  [ "$result" = passed ] || status=1
  [ "$result" = passed ] && result="clean"
  summary+=("$program: $result, $counts; $(sanitizer_test_counts "$log") (log: $log)")
  { grep -A12 '^WARNING: ThreadSanitizer' "$log" || true; } | head -60
done
sanitizer_late_reports
if [ "${#late[@]}" -gt 0 ]; then
  status=1
  summary+=("FAILED: reports written after their test program ended, added to: ${late[*]}")
fi
echo
echo "Thread sanitizer summary:"
printf '  %s\n' "${summary[@]}"
exit $status
