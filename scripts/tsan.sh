#!/usr/bin/env bash
# Builds every test program with the thread sanitizer in build-tsan/ (apart from the
# normal build) and runs them all. Run it before finishing any change that touches
# threads; it is not part of CI (the build takes a while). Extra arguments go to every
# test program (e.g. --gtest_filter=LogonTest.*); TSAN_PROGRAMS="test_online test_app"
# runs only those.
#
# Qt and the system libraries are not built with the sanitizer, so what they do
# between threads is invisible to it; scripts/tsan.supp lists the few reports that come
# from that alone, each with its reason. Anything else it reports is a real fault.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs="${TSAN_JOBS:-3}"
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
fi
if [ -n "${TSAN_PROGRAMS:-}" ]; then
  read -r -a programs <<<"$TSAN_PROGRAMS"
else
  programs=(test_platform test_companydb test_screening test_userfields test_chart test_indicators
            test_online test_portfolio test_reports test_app test_tools)
fi
# The window tests run the sample data generator (and the program) from the build folder.
cmake --build build-tsan -j"$jobs" --target "${programs[@]}" pryx-sampledata pryx

export QT_QPA_PLATFORM=offscreen TZ=America/New_York LC_ALL=C.UTF-8 LANG=C.UTF-8
export PRYX_SOURCE_DIR="$PWD" PRYX_BINARY_DIR="$PWD/build-tsan"
# Qt's threads run GLib's event loop. GLib's slice allocator passes blocks between the
# threads' caches under locks the sanitizer cannot see; plain malloc keeps it honest.
export G_SLICE=always-malloc
# Everything runs about ten times slower under the sanitizer (the sample data generator
# included); tests that wait for a child process wait that much longer.
export PRYX_TEST_SLOWDOWN=10
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# halt_on_error=0: every report of a run is listed; exitcode: a report fails the run.
# die_after_fork=0: some tests start a child (the sample data generator, the install that
# is killed at each step, a shell for the crontab line) from a process that already runs
# threads; the child only calls exec or our own single-threaded code, which is safe.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 print_suppressions=1 die_after_fork=0"

status=0
summary=()
for program in "${programs[@]}"; do
  log="build-tsan/$program.tsan.log"
  echo "== $program"
  if "build-tsan/tests/$program" "$@" >"$log" 2>&1; then
    result="clean"
  else
    result="FAILED (exit $?)"
    status=1
  fi
  warnings=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  tests=$(grep -E '^\[  PASSED  \]|^\[  FAILED  \]' "$log" | head -2 | tr '\n' ' ')
  suppressed=$(sed -n 's/^ThreadSanitizer: Matched \([0-9]*\) suppressions.*/\1/p' "$log" | head -1)
  summary+=("$program: $result, $warnings sanitizer report(s), ${suppressed:-0} suppressed; $tests(log: $log)")
  grep -A12 '^WARNING: ThreadSanitizer' "$log" | head -60 || true
done
echo
echo "Thread sanitizer summary:"
printf '  %s\n' "${summary[@]}"
exit $status
