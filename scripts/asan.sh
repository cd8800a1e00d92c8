#!/usr/bin/env bash
# Builds every test program with the address and undefined-behaviour sanitizers in
# build-asan/ (apart from the normal build) and runs them all. It catches use after free,
# overruns, leaks, mismatched new/delete and calls on half-destroyed objects (a slot
# running during a destructor shows as a UBSan "vptr" report). Run it, and scripts/tsan.sh,
# before finishing a change that touches object lifetimes or threads; it is not part of CI
# (the build takes a while). ASAN_JOBS sets the build's parallelism; extra arguments go to
# every test program (e.g. --gtest_filter=MainFrameTest.*); ASAN_PROGRAMS="test_tools test_app"
# builds and runs only those; ASAN_ALONE=all (or none) says which files are also compiled on
# their own (below; by default those a change since main can affect).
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

# The build compiles in batches, as the normal one does: file by file took 2.5 times the
# compiler time (companydb_core: 116 CPU seconds against 47). A file of a batch may lean on a
# header or a helper that a file before it in its batch brought in, and then compiles only
# there; so the files a change can affect are also compiled on their own, as far as the
# compiler's checks go (-fsyntax-only: no code), beside the tests, at a lower priority than
# theirs, with the outcome at the end. Those are the files changed since the branch left main
# (committed or not, new ones included) and the files that include a changed header, directly
# or through other headers: a file whose own text and headers are as on main compiled alone
# when it was. Every file was checked that way at first, which cost about as much CPU as
# another build (only the parsing is saved); on a branch that changes a few files it is a
# few files, and nothing on main itself. ASAN_ALONE=all checks every file (so does a clone
# without a main branch); ASAN_ALONE=none none. The first file of a batch is left out: the
# batch compiled it as it would alone. Through the compiler cache, a file compiled alone
# before with the same headers costs nothing.

# Prints the files (from the source folder) that a change since main can keep from compiling
# on their own: the changed files, and every file that includes one of them, directly or
# through other headers. Fails when there is no main to compare with.
compile_alone_affected() {
  local base
  base=$(git merge-base HEAD main 2>/dev/null) || return 1
  local -a files
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
  # An include names a file from the source folder or from the including file's own folder.
  awk -v changed_list=<({ git diff --name-only "$base" --; git ls-files --others --exclude-standard; } | sort -u) '
    FNR == 1 { part++ }
    part == 1 { exists[$0] = 1; next }
    part == 2 {
      file = $0; sub(/:.*/, "", file)
      name = $0; sub(/^[^:]*:#include "/, "", name); sub(/".*/, "", name)
      folder = file; if (!sub(/\/[^\/]*$/, "", folder)) folder = ""
      if (name in exists) target = name
      else if (folder != "" && (folder "/" name) in exists) target = folder "/" name
      else next
      includers[target] = includers[target] " " file
      next
    }
    END {
      while ((getline line < changed_list) > 0) if (!(line in affected)) { affected[line] = 1; todo[++n] = line }
      for (i = 1; i <= n; i++) {
        count = split(includers[todo[i]], by, " ")
        for (j = 1; j <= count; j++) if (!(by[j] in affected)) { affected[by[j]] = 1; todo[++n] = by[j] }
      }
      for (f in affected) print f
    }
  ' <(printf '%s\n' "${files[@]}") <(grep -H '^#include "' "${files[@]}" /dev/null || true)
}

compile_alone_start() {
  local build="$1" check="$PWD/$1/compile-alone" launcher which="${ASAN_ALONE:-changed}"
  mkdir -p "$check"
  # The files to check ("all": every file of the batches).
  if [ "$which" = none ]; then
    : >"$check/files"
  elif [ "$which" = all ] || ! compile_alone_affected >"$check/files"; then
    echo all >"$check/files"
  fi
  # The compiler cache the build found (CMakeLists.txt), if any.
  launcher=$(sed -n 's/^CCACHE_PROGRAM:[A-Z]*=\(.*ccache\)$/\1/p' "$build/CMakeCache.txt")
  # A ninja file of its own (its own log), from the compile commands of the batches whose
  # objects exist. A batch's command is each of its files' own, but for the warning that
  # only batches need (cmake/PryxModule.cmake).
  awk -v check="$check" -v source="$PWD" -v launcher="$launcher" -v wanted="$check/files" '
    function unjson(text) {
      gsub(/\\\\/, "\001", text); gsub(/\\"/, "\"", text); gsub(/\001/, "\\", text)
      return text
    }
    BEGIN {
      while ((getline line < wanted) > 0) want[line] = 1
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
        if (!("all" in want) && !(file in want)) continue
        print "build " check "/" file ".ok: alone " source "/" file
        print "  dir = " dir
        print "  cmd = " alone
        outputs = outputs " " check "/" file ".ok"
      }
      close(batch)
    }
    END { print "build all: phony" outputs; print "default all" }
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
