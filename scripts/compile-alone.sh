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
  local build="$1" check="$1/compile-alone" which="${ASAN_ALONE:-all}"
  [[ "$check" = /* ]] || check="$PWD/$check"
  mkdir -p "$check"
  rm -f "$check/build.ninja"
  compile_alone_log="$check/last.log"
  # The files to check ("all": every file of the batches; without a main to compare with,
  # "changed" checks every file too).
  if [ "$which" = none ]; then
    : >"$check/files"
  elif [ "$which" != changed ] || ! compile_alone_affected >"$check/files"; then
    echo all >"$check/files"
  fi
  # The build's own commands, as ninja runs them (the launcher included): CMake's
  # compile_commands.json writes a "$" of the checkout's path as ninja's "$$", which the shell
  # would then read as a variable.
  if ! ninja -C "$build" -t compdb >"$check/commands.json" 2>"$compile_alone_log"; then
    false &
    compile_alone_pid=$!
    return 0
  fi
  # The objects of the batches that exist (a batch is checked once it was built), looked at
  # here so that no path goes to a shell. The paths reach awk through the environment: its
  # -v would read a backslash in them as an escape.
  local awk_json='
    function unjson(text) {
      gsub(/\\\\/, "\001", text); gsub(/\\"/, "\"", text); gsub(/\001/, "\\", text)
      return text
    }
    function field(name,   text) {
      text = $0; sub("^    \"" name "\": \"", "", text); sub(/",?$/, "", text)
      return unjson(text)
    }
    /^    "directory": / { dir = field("directory") }
    /^    "command": / { cmd = field("command") }
    /^    "file": / { file = field("file") }
    /^    "output": / {
      object = field("output")
      if (file !~ /\/batches\/[^\/]+\/batch_[0-9]+\.[a-z]+$/ || object !~ /\.o$/) next
      if (object !~ /^\//) object = dir "/" object
      edge()
    }'
  awk "$awk_json"' function edge() { print object }' "$check/commands.json" | while IFS= read -r object; do
    if [ -e "$object" ]; then printf '%s\n' "$object"; fi
  done >"$check/objects"
  # A ninja file of its own (its own log), from the commands of the batches whose objects
  # exist: a batch's command is each of its files' own, but for the warning that only batches
  # need (cmake/PryxModule.cmake) and what it writes. Ninja hands each command to the shell:
  # the build's commands stand as CMake quoted them for it, $in and $out ninja quotes itself,
  # and the folder is put in single quotes. A build with batches none of whose objects was
  # found fails the check, which would have checked nothing.
  if ! PRYX_CHECK="$check" PRYX_SOURCE="$PWD" awk "$awk_json"'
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
    # One word for the shell, as it stands.
    function shell_word(word) {
      if (word ~ /^[-A-Za-z0-9_.\/=,+:@%]+$/) return word
      gsub(/\047/, "\047\\\047\047", word)
      return "\047" word "\047"
    }
    BEGIN {
      check = ENVIRON["PRYX_CHECK"]; source = ENVIRON["PRYX_SOURCE"]
      wanted = check "/files"
      while ((getline line < wanted) > 0) want[line] = 1
      built = check "/objects"
      while ((getline line < built) > 0) exists[line] = 1
      print "rule alone"
      print "  command = cd $dir && $cmd -fsyntax-only -MD -MF $out.d -MQ $out $in && touch $out"
      print "  depfile = $out.d"
      print "  deps = gcc"
      print "  description = Compiling on its own: $in"
    }
    function edge(   alone, first, line, name) {
      batches++
      if (!(object in exists)) return
      found++
      alone = cmd
      # The source, quoted when its path holds a space or a character the shell reads.
      sub(/ -o [^ ]+ -c ("([^"\\]|\\.)*"|\047[^\047]*(\047\\\047\047[^\047]*)*\047|[^ ]+)$/, "", alone)
      sub(/ -MD -MT [^ ]+ -MF [^ ]+/, "", alone)
      sub(/ -Wno-subobject-linkage/, "", alone)
      first = 1
      while ((getline line < file) > 0) {
        if (line !~ /^#include "/) continue
        if (first) { first = 0; continue }
        name = line; sub(/^#include "/, "", name); sub(/"$/, "", name)
        if (!("all" in want) && !(name in want)) continue
        print "build " ninja_path(check "/" name ".ok") ": alone " ninja_path(source "/" name)
        print "  dir = " ninja_value(shell_word(dir))
        print "  cmd = " ninja_value(alone)
        outputs = outputs " " ninja_path(check "/" name ".ok")
      }
      close(file)
    }
    END {
      print "build all: phony" outputs; print "default all"
      if (batches > 0 && found == 0) {
        printf "None of the objects of the %d batch(es) of the build was found: no file was compiled on its own.\n", batches > "/dev/stderr"
        exit 3
      }
    }
  ' "$check/commands.json" >"$check/build.ninja.new" 2>"$compile_alone_log"; then
    false &
    compile_alone_pid=$!
    return 0
  fi
  mv "$check/build.ninja.new" "$check/build.ninja"
  nice -n 10 ninja -C "$check" -j"$jobs" -k 0 >"$compile_alone_log" 2>&1 &
  compile_alone_pid=$!
}

# Waits for the files compiled on their own and sets `compile_alone_said` to what came of it;
# fails when a file compiles only in its batch, and when none could be compiled at all.
compile_alone_finish() {
  local build="$1" checked failed
  checked=$(grep -c '^build .*: alone ' "$build/compile-alone/build.ninja" 2>/dev/null || true)
  if wait "$compile_alone_pid"; then
    if [ "$(cat "$build/compile-alone/files")" = all ]; then
      compile_alone_said="every file of the batches compiles on its own (${checked:-0} checked)"
    else
      compile_alone_said="the ${checked:-0} file(s) of the batches that a change since main can affect compile on their own"
    fi
    return 0
  fi
  failed=$(grep -c '^FAILED: ' "$compile_alone_log" || true)
  if [ "$failed" -gt 0 ]; then
    compile_alone_said="FAILED: $failed file(s) compile only in their batch (log: $compile_alone_log)"
    grep -A12 '^FAILED: ' "$compile_alone_log" | head -60
  else
    # Nothing was compiled: the build's commands or its objects were not found, or ninja
    # itself stopped (its file unreadable, say).
    compile_alone_said="FAILED: the files of the batches were not compiled on their own (log: $compile_alone_log)"
    tail -5 "$compile_alone_log"
  fi
  return 1
}

# Run as a script: exit status 1 when a file compiles only in its batch, or none was compiled.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  jobs="${ALONE_JOBS:-$(nproc)}"
  compile_alone_start "${1:-build}"
  status=0
  compile_alone_finish "${1:-build}" || status=1
  echo "$compile_alone_said."
  exit "$status"
fi
