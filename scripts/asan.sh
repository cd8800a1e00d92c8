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
# Configured each time, before the test programs are listed: a test program added since the
# last run is built and run, and a folder made by an older version of this script gets
# today's flags (when nothing changed, nothing is rebuilt).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRYX_BATCH=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fsanitize-recover=address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -static-libubsan -Wl,--exclude-libs,libubsan.a" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
sanitizer_programs build-asan "${ASAN_PROGRAMS:-}" || exit 2
[ "${#programs[@]}" -gt 0 ] || { echo "No test program to run." >&2; exit 2; }
sanitizer_build build-asan "$jobs" "${programs[@]}"

# The build compiles in batches, as the normal one does: file by file took 2.5 times the
# compiler time (companydb_core: 116 CPU seconds against 47). Each file of the batches it
# compiled is also compiled on its own, as far as the compiler's checks go (-fsyntax-only:
# no code; 68 CPU seconds there), so that a file that leans on a header or a helper another
# file of its batch brought in fails here and both build forms keep compiling. That runs
# beside the tests, at a lower priority than theirs, through the compiler cache (a file
# compiled alone before, with the same headers, costs nothing in any clone), and a file is
# checked again only when it or a header it includes changed; its outcome comes at the end.
# The first file of a batch is left out: the batch compiled it as it would alone.
compile_alone_start() {
  local build="$1" check="$PWD/$1/compile-alone" launcher
  mkdir -p "$check"
  # The compiler cache the build found (CMakeLists.txt), if any.
  launcher=$(sed -n 's/^CCACHE_PROGRAM:[A-Z]*=\(.*ccache\)$/\1/p' "$build/CMakeCache.txt")
  # A ninja file of its own (its own log), from the compile commands of the batches whose
  # objects exist. A batch's command is each of its files' own, but for the warning that
  # only batches need (cmake/PryxModule.cmake).
  awk -v check="$check" -v source="$PWD" -v launcher="$launcher" '
    function unjson(text) {
      gsub(/\\\\/, "\001", text); gsub(/\\"/, "\"", text); gsub(/\001/, "\\", text)
      return text
    }
    BEGIN {
      print "rule alone"
      print "  command = cd $dir && " launcher " $cmd -fsyntax-only -MD -MF $out.d -MT $out $in && touch $out"
      print "  depfile = $out.d"
      print "  deps = gcc"
      print "  description = Compiling on its own: $in"
    }
    /^  "directory": / { dir = $0; sub(/^  "directory": "/, "", dir); sub(/",?$/, "", dir) }
    /^  "command": / { cmd = $0; sub(/^  "command": "/, "", cmd); sub(/",?$/, "", cmd); cmd = unjson(cmd) }
    /^  "file": "[^"]*\/batches\/[^"]*"/ {
      batch = $0; sub(/^  "file": "/, "", batch); sub(/",?$/, "", batch)
      object = cmd; sub(/^.* -o /, "", object); sub(/ .*$/, "", object)
      if (object !~ /^\//) object = dir "/" object
      if (system("test -e \"" object "\"") != 0) next
      alone = cmd
      sub(/ -o [^ ]+ -c [^ ]+$/, "", alone); sub(/ -Wno-subobject-linkage/, "", alone)
      gsub(/\$/, "$$", alone)
      first = 1
      while ((getline line < batch) > 0) {
        if (line !~ /^#include "/) continue
        if (first) { first = 0; continue }
        file = line; sub(/^#include "/, "", file); sub(/"$/, "", file)
        print "build " check "/" file ".ok: alone " source "/" file
        print "  dir = " dir
        print "  cmd = " alone
      }
      close(batch)
    }
  ' "$build/compile_commands.json" >"$check/build.ninja.new"
  mv "$check/build.ninja.new" "$check/build.ninja"
  compile_alone_log="$check/last.log"
  nice -n 10 ninja -C "$check" -j"$jobs" -k 0 >"$compile_alone_log" 2>&1 &
  compile_alone_pid=$!
}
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
sanitizer_children="$PWD/build-asan/child-reports"
children="$(sanitizer_child_options "$sanitizer_children")"
export ASAN_OPTIONS="${ASAN_OPTIONS:-} detect_leaks=1 halt_on_error=0 suppressions=$PWD/scripts/asan.supp $children"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0 $children"
# GCC keeps the undefined-behaviour checks in a runtime of their own. Loaded as a library
# beside the address sanitizer's, it handed its report file to the address sanitizer's copy
# of the shared runtime code and wrote its own reports to stderr, whatever log_path said: a
# program a test started wrote them to the test, which read them or dropped them, and none
# was counted. Linked into each program, its symbols kept inside the program
# (--exclude-libs), it keeps its own report file, apart from the address sanitizer's.
ubsan_children="$(sanitizer_child_options "$sanitizer_children" child-ubsan)"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=0 report_error_type=1 $ubsan_children"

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
  fi
  [ "$outcome" = passed ] || status=1
  summary+=("$program: $outcome, $asan address ($aside third-party mismatch set aside), $leaks leak ($leaks_aside of the libraries set aside), $ubsan undefined-behaviour report(s); $(sanitizer_test_counts "$log") (log: $log)")
  head -80 "$log.shown"
  rm -f "$log.shown"
done
alone="every file compiles on its own"
if ! wait "$compile_alone_pid"; then
  status=1
  alone="FAILED: $(grep -c '^FAILED: ' "$compile_alone_log") file(s) compile only in their batch (log: $compile_alone_log)"
  grep -A12 '^FAILED: ' "$compile_alone_log" | head -60
fi
echo
echo "Address sanitizer summary:"
printf '  %s\n' "${summary[@]}" "$alone"
exit $status
