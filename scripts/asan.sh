#!/usr/bin/env bash
# Builds every test program with the address and undefined-behaviour sanitizers in
# build-asan/ (apart from the normal build) and runs them all. It catches use after free,
# overruns, leaks and calls on half-destroyed objects (a slot running during a destructor
# shows as a UBSan "vptr" report). Run it, and scripts/tsan.sh, before finishing a change
# that touches object lifetimes or threads; it is not part of CI (the build takes a while).
# ASAN_JOBS sets the build's parallelism; extra arguments go to every test program
# (e.g. --gtest_filter=MainFrameTest.*).
#
# Qt WebEngine (Chromium) is not built with the sanitizer; scripts/asan.supp and
# scripts/lsan.supp list the few reports that come from it alone, each with its reason.
# Anything else reported is a real fault.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs="${ASAN_JOBS:-3}"
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fsanitize-recover=address" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
programs=(test_platform test_companydb test_screening test_userfields test_chart
          test_indicators test_online test_portfolio test_reports test_app test_tools)
# The window tests run the sample data generator (and the program) from the build folder.
cmake --build build-asan -j"$jobs" --target "${programs[@]}" pryx-sampledata pryx

export QT_QPA_PLATFORM=offscreen TZ=America/New_York LC_ALL=C.UTF-8 LANG=C.UTF-8
export PRYX_SOURCE_DIR="$PWD" PRYX_BINARY_DIR="$PWD/build-asan"
export G_SLICE=always-malloc
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# Chromium replaces operator new/delete inside libQt6WebEngineCore with its own allocator
# shim, so a block it allocates through the shim and frees through the C library (or the
# reverse) looks like a new/free mismatch to the sanitizer. The mismatch check cannot be
# limited to one library, so it is off; overruns and use after free are still checked.
# For the same reason Chromium's sized deletes (a block its shim allocated as one type and
# frees as its base) show as new/delete type mismatches at every web page torn down
# (QWebEnginePage's destructor, all frames inside libQt6WebEngineCore); that check is off too.
# halt_on_error=0 (the checks are built recoverable): every report of a run is listed; any
# report fails the run.
export ASAN_OPTIONS="alloc_dealloc_mismatch=0 new_delete_type_mismatch=0 detect_leaks=1 halt_on_error=0 exitcode=66 suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=0 report_error_type=1"

status=0
summary=()
for program in "${programs[@]}"; do
  log="build-asan/$program.asan.log"
  echo "== $program"
  if "build-asan/tests/$program" "$@" >"$log" 2>&1; then
    result="passed"
  else
    result="FAILED (exit $?)"
    status=1
  fi
  asan=$(grep -c '^==[0-9]*==ERROR: AddressSanitizer' "$log" || true)
  leaks=$(grep -c '^==[0-9]*==ERROR: LeakSanitizer' "$log" || true)
  ubsan=$(grep -c 'runtime error:' "$log" || true)
  if [ "$ubsan" != 0 ] && [ "$result" = passed ]; then
    result="FAILED (undefined behaviour)"
    status=1
  fi
  tests=$(grep -E '^\[  PASSED  \]|^\[  FAILED  \]' "$log" | head -2 | tr '\n' ' ')
  summary+=("$program: $result, $asan address, $leaks leak, $ubsan undefined-behaviour report(s); $tests(log: $log)")
  grep -B2 -A14 -E '^==[0-9]*==ERROR|runtime error:' "$log" | head -80 || true
done
echo
echo "Address sanitizer summary:"
printf '  %s\n' "${summary[@]}"
exit $status
