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
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-common.sh
./scripts/setup.sh
jobs="${ASAN_JOBS:-3}"
# Configured each time, before the test programs are listed: a test program added since the
# last run is built and run, and a folder made by an older version of this script gets
# today's flags (when nothing changed, nothing is rebuilt). GCC's -fsanitize=undefined
# leaves out float-cast-overflow (a double too large for the int it becomes, int(1e20), was
# silent): it is named on its own.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRYX_BATCH=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fsanitize-recover=address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow -static-libubsan -Wl,--exclude-libs,libubsan.a" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" >/dev/null
sanitizer_programs build-asan "${ASAN_PROGRAMS:-}" || exit 2
[ "${#programs[@]}" -gt 0 ] || { echo "No test program to run." >&2; exit 2; }
sanitizer_build build-asan "$jobs" "${programs[@]}"

# Each file of the batches is also compiled on its own, beside the tests and at a lower
# priority (scripts/compile-alone.sh says why, and what it costs).
source scripts/compile-alone.sh
compile_alone_start build-asan

sanitizer_test_env build-asan
# halt_on_error=0 (the checks are built recoverable): every report of a run is listed; any
# report fails the run. The new/delete mismatch checks stay on; the sanitizer's own
# suppressions cannot name them, so scripts/asan-mismatch.supp names the libraries whose
# mismatches are set aside here, matched on the frame that frees the block. Leaks of the
# libraries are set aside the same way, by the frame that allocated the block
# (scripts/lsan-library.supp; see there why scripts/lsan.supp cannot name them).
# Options the caller sets in ASAN_OPTIONS come first (fast_unwind_on_malloc=0, say, for
# whole allocation stacks through the libraries built without frame pointers).
sanitizer_reports="$PWD/build-asan/reports"
reports="$(sanitizer_child_options "$sanitizer_reports")"
export ASAN_OPTIONS="${ASAN_OPTIONS:-} detect_leaks=1 halt_on_error=0 suppressions=$PWD/scripts/asan.supp $reports"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0 $reports"
# GCC keeps the undefined-behaviour checks in a runtime of their own. Loaded as a library
# beside the address sanitizer's, it handed its report file to the address sanitizer's copy
# of the shared runtime code and wrote its own reports to stderr, whatever log_path said: a
# program a test started wrote them to the test, which read them or dropped them, and none
# was counted. Linked into each program, its symbols kept inside the program
# (--exclude-libs), it keeps its own report file, apart from the address sanitizer's.
ubsan_reports="$(sanitizer_child_options "$sanitizer_reports" child-ubsan)"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=0 report_error_type=1 $ubsan_reports"

# Counts the log's reports (the test program's and its children's): prints "<address
# reports> <set aside> <leaks> <set aside> <undefined-behaviour reports>", and writes the
# reports that count to the file $2. An address report is set aside when it is a new/delete
# mismatch and the first frame of the freeing stack outside the sanitizer names a line of
# scripts/asan-mismatch.supp; a leak (each "Direct"/"Indirect leak of" entry counts as one)
# when the first frame of its allocation stack outside the sanitizer's allocator names a
# line of scripts/lsan-library.supp ("indirect_leak:" lines only for indirect leaks).
count_reports() {
  awk -v mismatch="$PWD/scripts/asan-mismatch.supp" -v library="$PWD/scripts/lsan-library.supp" -v shown="$2" '
    function load(file, prefix,   line, part) {
      while ((getline line < file) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, part, ":")
        rule[++rules] = prefix part[1] SUBSEP substr(line, length(part[1]) + 2)
      }
    }
    BEGIN { load(mismatch, ""); load(library, "") }
    function settle() {
      if (kind == "") return
      if (matched) aside[kind == "leak" ? "leak" : "address"]++
      else {
        counted[kind == "leak" ? "leak" : kind == "ubsan" ? "ubsan" : "address"]++
        printf "%s%s", from, text > shown
      }
      kind = ""; text = ""
    }
    # A report ends at its summary line (a leak at the blank line after its frames) or
    # where the next begins. Those of a child follow a line naming it.
    /^==([^=]+==)?[0-9]+==ERROR: AddressSanitizer: / {
      settle()
      kind = $0; sub(/^.*AddressSanitizer: /, "", kind); sub(/ .*/, "", kind)
      gsub(/-/, "_", kind)
      matched = 0; frame = 0; lines = 0
    }
    /^(Direct|Indirect) leak of / {
      settle()
      kind = "leak"; matched = 0; frame = 0; lines = 0; indirect = ($1 == "Indirect")
    }
    /: runtime error: / {
      settle()
      kind = "ubsan"; matched = 0; frame = 1; lines = 0
    }
    /^== reports of / { settle(); from = $0 "\n" }
    kind != "" && lines++ < 16 { text = text $0 "\n" }
    kind != "" && /^    #[0-9]+ / && !frame {
      if ($0 ~ /libasan\.so|libsanitizer\/|in operator (delete|new)|in (__interceptor_)?(free|realloc|reallocarray|malloc|calloc|posix_memalign|aligned_alloc|memalign|valloc|strdup|strndup) /) next
      frame = 1
      for (i = 1; i <= rules; i++) {
        split(rule[i], r, SUBSEP)
        if ((r[1] == kind || (r[1] == "indirect_leak" && kind == "leak" && indirect)) && index($0, r[2])) { matched = 1; break }
      }
      next
    }
    kind != "" && (/^SUMMARY: / || (/^$/ && kind == "leak" && frame)) { settle() }
    END {
      settle()
      print counted["address"] + 0, aside["address"] + 0, counted["leak"] + 0, aside["leak"] + 0, counted["ubsan"] + 0
    }
  ' "$1"
}

status=0
summary=()
for program in "${programs[@]}"; do
  log="build-asan/$program.asan.log"
  : >"$log"
  echo "== $program"
  sanitizer_run "$log" "build-asan/tests/$program" "$@"
  : >"$log.shown"
  read -r asan aside leaks leaks_aside ubsan < <(count_reports "$log" "$log.shown")
  if [ "$outcome" = passed ] && [ $((asan + leaks + ubsan)) -gt 0 ]; then
    outcome="FAILED (sanitizer reports)"
  elif [ "$sanitizer_exit" -eq 1 ] && [ $((asan + leaks + ubsan)) -eq 0 ]; then
    # Ended as the sanitizer ends a program after a report, and no report is in the log: one was lost.
    outcome="FAILED (exit $SANITIZER_EXIT with no report found)"
  fi
  [ "$outcome" = passed ] || status=1
  summary+=("$program: $outcome, $asan address ($aside third-party mismatch set aside), $leaks leak ($leaks_aside of the libraries set aside), $ubsan undefined-behaviour report(s); $(sanitizer_test_counts "$log") (log: $log)")
  head -80 "$log.shown"
  rm -f "$log.shown"
done
checked=$(grep -c '^build .*: alone ' build-asan/compile-alone/build.ninja || true)
if [ "$(cat build-asan/compile-alone/files)" = all ]; then
  alone="every file of the batches compiles on its own ($checked checked)"
else
  alone="the $checked file(s) of the batches that a change since main can affect compile on their own"
fi
if ! wait "$compile_alone_pid"; then
  status=1
  alone="FAILED: $(grep -c '^FAILED: ' "$compile_alone_log") file(s) compile only in their batch (log: $compile_alone_log)"
  grep -A12 '^FAILED: ' "$compile_alone_log" | head -60
fi
echo
echo "Address sanitizer summary:"
printf '  %s\n' "${summary[@]}" "$alone"
exit $status
