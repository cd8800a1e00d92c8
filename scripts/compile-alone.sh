#!/usr/bin/env bash
# Compiles each file of the build's batches on its own.
#
# The build compiles in batches, as the normal one does: file by file took 2.5 times the
# compiler time (companydb_core: 116 CPU seconds against 47). A file of a batch may lean on a
# header or a helper that a file before it in its batch brought in, and then compiles only
# there, until the day the batches change; so every file of the batches is also compiled on
# its own, as far as the compiler's checks go (-fsyntax-only: no code). The first file of a
# batch is left out: the batch compiled it as it would alone.
#
# What it costs: the 446 files of the batches took 40 CPU minutes (33 user, 7 system; 17
# minutes on 3 cores) with an empty compiler cache, about what the build itself takes, as
# only the code generation is saved. That is far beyond what CI's run of the tests can add,
# so CI does not run it: scripts/asan.sh runs it beside its tests on every file, at a lower
# priority than theirs. The compiler cache keeps -fsyntax-only results too: a file compiled
# alone before with the same text and headers costs nothing the next time.
#
# ASAN_ALONE=changed narrows it to the files changed since the branch left main (committed
# or not, new ones included) and those that include a changed header, directly or through
# other headers, for a quick run while working; ASAN_ALONE=none checks none.
#
# As a script, `scripts/compile-alone.sh [build folder]` checks the files of the batches built
# in that folder (build/ by default) on every core and waits for the outcome.

# Prints the files (from the source folder) that a change since main can keep from compiling
# on their own: the changed files, and every file that includes one of them, directly or
# through other headers. Fails when there is no main to compare with.
compile_alone_affected() {
  local base
  base=$(git merge-base HEAD main 2>/dev/null) || return 1
  local -a files
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
  # An include names a file from the source folder, from the including file's own folder, or
  # from a folder a target adds to the include path ("SampleTables.h" of tools/sampledata/):
  # a name found neither way stands for every file whose path ends in it.
  awk -v changed_list=<({ git diff --name-only "$base" --; git ls-files --others --exclude-standard; } | sort -u) '
    FNR == 1 { part++ }
    part == 1 {
      exists[$0] = 1
      for (rest = $0; sub(/^[^\/]*\//, "", rest);) endings[rest] = endings[rest] " " $0
      next
    }
    part == 2 {
      file = $0; sub(/:.*/, "", file)
      name = $0; sub(/^[^:]*:#include "/, "", name); sub(/".*/, "", name)
      folder = file; if (!sub(/\/[^\/]*$/, "", folder)) folder = ""
      if (name in exists) targets = name
      else if (folder != "" && (folder "/" name) in exists) targets = folder "/" name
      else if (name in endings) targets = endings[name]
      else next
      count = split(targets, target, " ")
      for (t = 1; t <= count; t++) includers[target[t]] = includers[target[t]] " " file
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
  local build="$1" check="$PWD/$1/compile-alone" launcher which="${ASAN_ALONE:-all}"
  mkdir -p "$check"
  # The files to check ("all": every file of the batches; without a main to compare with,
  # "changed" checks every file too).
  if [ "$which" = none ]; then
    : >"$check/files"
  elif [ "$which" != changed ] || ! compile_alone_affected >"$check/files"; then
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
    # A value in a ninja file, and a path in a build line (the checkout may lie in a folder
    # whose name holds a space).
    function ninja_value(text) {
      gsub(/\$/, "$$", text)
      return text
    }
    function ninja_path(path) {
      path = ninja_value(path); gsub(/ /, "$ ", path); gsub(/:/, "$:", path)
      return path
    }
    BEGIN {
      while ((getline line < wanted) > 0) want[line] = 1
      print "rule alone"
      print "  command = cd \"$dir\" && " launcher " $cmd -fsyntax-only -MD -MF $out.d -MQ $out $in && touch $out"
      print "  depfile = $out.d"
      print "  deps = gcc"
      print "  description = Compiling on its own: $in"
    }
    /^  "directory": / { dir = $0; sub(/^  "directory": "/, "", dir); sub(/",?$/, "", dir); dir = unjson(dir) }
    /^  "command": / { cmd = $0; sub(/^  "command": "/, "", cmd); sub(/",?$/, "", cmd); cmd = unjson(cmd) }
    /^  "file": "[^"]*\/batches\/[^"]*"/ {
      batch = $0; sub(/^  "file": "/, "", batch); sub(/",?$/, "", batch); batch = unjson(batch)
      object = cmd; sub(/^.* -o /, "", object); sub(/ .*$/, "", object)
      if (object !~ /^\//) object = dir "/" object
      if (system("test -e \"" object "\"") != 0) next
      alone = cmd
      # The source is quoted when its path holds a space.
      sub(/ -o [^ ]+ -c ("[^"]*"|[^ ]+)$/, "", alone); sub(/ -Wno-subobject-linkage/, "", alone)
      gsub(/\$/, "$$", alone)
      first = 1
      while ((getline line < batch) > 0) {
        if (line !~ /^#include "/) continue
        if (first) { first = 0; continue }
        file = line; sub(/^#include "/, "", file); sub(/"$/, "", file)
        if (!("all" in want) && !(file in want)) continue
        print "build " ninja_path(check "/" file ".ok") ": alone " ninja_path(source "/" file)
        print "  dir = " ninja_value(dir)
        print "  cmd = " alone
        outputs = outputs " " ninja_path(check "/" file ".ok")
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

# Run as a script: exit status 1 when a file compiles only in its batch.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  jobs="${ALONE_JOBS:-$(nproc)}"
  compile_alone_start "${1:-build}"
  if wait "$compile_alone_pid"; then
    echo "$(grep -c '^build .*: alone ' "${1:-build}/compile-alone/build.ninja" || true) file(s) of the batches compile on their own."
  else
    echo "$(grep -c '^FAILED: ' "$compile_alone_log") file(s) compile only in their batch (log: $compile_alone_log):"
    grep -A12 '^FAILED: ' "$compile_alone_log" | head -60
    exit 1
  fi
fi
