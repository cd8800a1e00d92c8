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
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-common.sh
./scripts/setup.sh
jobs="${TSAN_JOBS:-3}"
# Configured each time, so a folder made by an older version of this script gets today's flags.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$TSAN_CXX_FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$TSAN_EXE_LINKER_FLAGS" >/dev/null
sanitizer_programs build-tsan "${TSAN_PROGRAMS:-}" || exit 2
[ "${#programs[@]}" -gt 0 ] || { echo "No test program to run." >&2; exit 2; }
sanitizer_build build-tsan "$jobs" "${programs[@]}"

sanitizer_test_env build-tsan
# A child that QProcess starts gets a copy of its parent's memory instead of sharing it until
# it execs, in the test programs and in every program they start, so that the sanitizer
# still sees the thread that started it afterwards (scripts/tsan-clone.c says how it lost
# it). A test program run by hand from build-tsan/ needs the same LD_PRELOAD.
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o build-tsan/tsan-clone.so scripts/tsan-clone.c
export LD_PRELOAD="$PWD/build-tsan/tsan-clone.so${LD_PRELOAD:+ $LD_PRELOAD}"
# Everything runs about ten times slower under the sanitizer (the sample data generator
# included); tests that wait for a child process wait that much longer.
export PRYX_TEST_SLOWDOWN=10
sanitizer_reports_start
tsan_options

status=0
summary=()
for program in "${programs[@]}"; do
  log="build-tsan/$program.tsan.log"
  : >"$log"
  echo "== $program"
  sanitizer_run "$log" "build-tsan/tests/$program" "$@"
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
