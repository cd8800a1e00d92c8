#!/usr/bin/env bash
# Builds every test program with the address and undefined-behaviour sanitizers in
# build-asan/ (apart from the normal build) and runs them all. It catches use after free,
# overruns, leaks, mismatched new/delete and calls on half-destroyed objects (a slot
# running during a destructor shows as a UBSan "vptr" report). Run it, and scripts/tsan.sh,
# before finishing a change that touches object lifetimes or threads; it is not part of CI
# (the build takes a while). ASAN_JOBS sets the build's parallelism; extra arguments go to
# every test program (e.g. --gtest_filter=MainFrameTest.*); ASAN_PROGRAMS="test_tools test_app"
# builds and runs only those.
#
# Qt WebEngine (Chromium) is not built with the sanitizer; scripts/asan.supp,
# scripts/lsan.supp and scripts/asan-mismatch.supp list the few reports that come from it
# and the system libraries alone, each with its reason. Anything else reported is a real
# fault. A program that crashes is reported as such, and the others still run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-common.sh
./scripts/setup.sh
jobs="${ASAN_JOBS:-3}"
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fsanitize-recover=address" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
mapfile -t programs < <(sanitizer_programs build-asan "${ASAN_PROGRAMS:-}")
[ "${#programs[@]}" -gt 0 ] || { echo "No test program to run." >&2; exit 2; }
sanitizer_build build-asan "$jobs" "${programs[@]}"

sanitizer_test_env build-asan
# halt_on_error=0 (the checks are built recoverable): every report of a run is listed; any
# report fails the run. The new/delete mismatch checks stay on; the sanitizer's own
# suppressions cannot name them, so scripts/asan-mismatch.supp names the libraries whose
# mismatches are set aside here, matched on the frame that frees the block.
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=0 exitcode=66 suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=0 report_error_type=1"

# Splits the log's address reports into those scripts/asan-mismatch.supp sets aside and the
# rest: prints "<reports> <set aside>". A mismatch is set aside when the first frame of the
# freeing stack outside the sanitizer names one of the file's libraries or functions.
count_address_reports() {
  awk -v supp="$PWD/scripts/asan-mismatch.supp" '
    BEGIN {
      while ((getline line < supp) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, part, ":")
        rule[++rules] = part[1] SUBSEP substr(line, length(part[1]) + 2)
      }
    }
    function settle() {
      if (kind == "") return
      if (!matched) reports++; else aside++
      kind = ""
    }
    /^==[0-9]+==ERROR: AddressSanitizer: / {
      settle()
      kind = $3; matched = 0; frame = 0
      gsub(/-/, "_", kind)
      next
    }
    kind != "" && /^    #[0-9]+ / && !frame {
      if ($0 ~ /libasan\.so|libsanitizer\/|in operator (delete|new)|in (__interceptor_)?(free|realloc|malloc) /) next
      frame = 1
      if (kind != "alloc_dealloc_mismatch" && kind != "new_delete_type_mismatch") next
      for (i = 1; i <= rules; i++) {
        split(rule[i], r, SUBSEP)
        if (r[1] == kind && index($0, r[2])) { matched = 1; break }
      }
      next
    }
    /^SUMMARY: AddressSanitizer/ { settle() }
    END { settle(); print reports + 0, aside + 0 }
  ' "$1"
}

status=0
summary=()
for program in "${programs[@]}"; do
  log="build-asan/$program.asan.log"
  : >"$log"
  echo "== $program"
  sanitizer_run "$log" "build-asan/tests/$program" "$@"
  read -r asan aside < <(count_address_reports "$log")
  leaks=$(grep -c '^==[0-9]*==ERROR: LeakSanitizer' "$log" || true)
  ubsan=$(grep -c 'runtime error:' "$log" || true)
  if [ "$outcome" = passed ] && [ $((asan + leaks + ubsan)) -gt 0 ]; then
    outcome="FAILED (sanitizer reports)"
  fi
  [ "$outcome" = passed ] || status=1
  summary+=("$program: $outcome, $asan address ($aside third-party mismatch set aside), $leaks leak, $ubsan undefined-behaviour report(s); $(sanitizer_test_counts "$log") (log: $log)")
  { grep -B2 -A14 -E '^==[0-9]*==ERROR|runtime error:' "$log" || true; } | head -80
done
echo
echo "Address sanitizer summary:"
printf '  %s\n' "${summary[@]}"
exit $status
