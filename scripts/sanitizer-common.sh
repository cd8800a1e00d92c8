# shellcheck shell=bash
# Shared by scripts/asan.sh and scripts/tsan.sh (sourced, not run).

# The environment the test programs run in (the one scripts/test.sh gives ctest).
sanitizer_test_env() {
  local build="$1"
  export QT_QPA_PLATFORM=offscreen TZ=America/New_York LC_ALL=C.UTF-8 LANG=C.UTF-8
  # Only the fonts the set-up installs, as in scripts/test.sh.
  FONTCONFIG_FILE="$(./scripts/test-fonts.sh "$build/test-fonts")"
  export FONTCONFIG_FILE
  export PRYX_SOURCE_DIR="$PWD" PRYX_BINARY_DIR="$PWD/$build"
  # Qt's threads run GLib's event loop. GLib's slice allocator passes blocks between the
  # threads' caches under locks the sanitizers cannot see; plain malloc keeps them honest.
  export G_SLICE=always-malloc
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
}

# The ctest tests that are not test programs, with what they run: the sanitizer runs leave
# them out, by name.
#   install_files:     scripts/check-install.sh installs the build and looks at the files; it
#                      runs no code of ours.
#   sanitizer_verdict: scripts/check-sanitizer-verdict.sh runs small stand-in programs of its
#                      own (scripts/sanitizer-standin.c) through the runs' verdict and through
#                      the scripts themselves; no code of ours.
#   temp_folder:       scripts/check-temp-folder.sh runs scripts/in-temp-folder.sh with stand-in
#                      shell commands; no code of ours.
#   build_launchers:   scripts/check-build-launchers.sh runs cmake/moc-own-includes.sh with a
#                      stand-in moc and compiles a line of C++ through cmake/compiler-cache.sh
#                      and ccache; no code of ours.
#   qt_checks_refused: builds a file of the tests that uses Qt Test's checks and expects the
#                      compiler to refuse each; it runs nothing.
#   last_resort_waits: test_app's cases that wait past the last resort of a stop signal, apart
#                      so that their minute overlaps the other programs; a sanitizer run runs
#                      them with the rest of test_app.
SANITIZER_OTHER_TESTS=(install_files sanitizer_verdict temp_folder build_launchers qt_checks_refused last_resort_waits)

# Sets `programs` to every test program of the configured build folder (each is one ctest
# test), or to those that the words of the second argument name (shell patterns: "test_tools
# test_p*"). A word that names no test program is said on stderr; the caller stops when none
# is left. The test programs are the executables the build defines under tests/; every
# ctest test must be one of them or be named in SANITIZER_OTHER_TESTS, and every one of them
# a ctest test, or this says which differ and fails (returns 2), so that no test program is
# ever left out of a run unseen.
sanitizer_programs() {
  local build="$1" program pattern found
  local -a tests executables other
  programs=()
  mapfile -t tests < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p')
  mapfile -t executables < <(ninja -C "$build" -t targets all | sed -n 's/^tests\/\([^/:]*\): CXX_EXECUTABLE_LINKER_.*/\1/p')
  other=("${SANITIZER_OTHER_TESTS[@]}")
  local difference
  difference=$(diff <(printf '%s\n' "${tests[@]}" | grep -vxF -f <(printf '%s\n' "${other[@]}") | sort) \
    <(printf '%s\n' "${executables[@]}" | sort) | sed -n 's/^< /  ctest test that is not a test program under tests\/: /p; s/^> /  test program under tests\/ that ctest does not run: /p')
  if [ -n "$difference" ]; then
    {
      echo "The ctest tests of $build and its test programs differ:"
      echo "$difference"
      echo "Name a ctest test that runs no test program in SANITIZER_OTHER_TESTS (scripts/sanitizer-common.sh), with what it runs."
    } >&2
    return 2
  fi
  if [ -z "${2:-}" ]; then
    programs=("${executables[@]}")
    return 0
  fi
  local -a wanted
  read -r -a wanted <<<"$2"
  for pattern in "${wanted[@]}"; do
    found=0
    for program in "${executables[@]}"; do
      # shellcheck disable=SC2053 # the word is a pattern
      if [[ $program == $pattern ]]; then
        found=1
        [[ " ${programs[*]} " == *" $program "* ]] || programs+=("$program")
      fi
    done
    [ "$found" -eq 1 ] || echo "$pattern: no such test program in $build" >&2
  done
  return 0
}

# The flags of each sanitizer's build; scripts/check-sanitizer-verdict.sh builds its stand-in
# programs with the same. GCC's -fsanitize=undefined leaves out float-cast-overflow (a double
# too large for the int it becomes, int(1e20), was silent): it is named on its own. GCC keeps
# the undefined-behaviour checks in a runtime of their own. Loaded as a library beside the
# address sanitizer's, it handed its report file to the address sanitizer's copy of the
# shared runtime code and wrote its own reports to stderr, whatever log_path said: a program
# a test started wrote them to the test, which read them or dropped them, and none was
# counted. Linked into each program, its symbols kept inside the program (--exclude-libs), it
# keeps its own report file, apart from the address sanitizer's.
# Each is an array of words: a word may hold the checkout's path, and so a space.
# shellcheck disable=SC2034,SC2054 # read by the scripts that source this; commas within words
ASAN_CXX_FLAGS=(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fsanitize-recover=address)
# shellcheck disable=SC2034,SC2054
ASAN_EXE_LINKER_FLAGS=(-fsanitize=address,undefined,float-cast-overflow -static-libubsan -Wl,--exclude-libs,libubsan.a)
# shellcheck disable=SC2034,SC2054
ASAN_SHARED_LINKER_FLAGS=(-fsanitize=address,undefined,float-cast-overflow)
# The test programs export nothing (scripts/tsan-exports.map says why).
# shellcheck disable=SC2034
TSAN_CXX_FLAGS=(-fsanitize=thread -fno-omit-frame-pointer)
# shellcheck disable=SC2034
TSAN_EXE_LINKER_FLAGS=(-fsanitize=thread "-Wl,--version-script=$PWD/scripts/tsan-exports.map")

# Prints the words given as one value of CMake's flags (CMAKE_CXX_FLAGS and the like), which
# goes into the build's commands as it stands and is split again by the shell that runs them:
# a word with a space or another character the shell reads is quoted. The others are left
# as they are, so that the flags of a checkout whose path needs no quotes stay as they were
# and the build does not start over.
sanitizer_cmake_flags() {
  local word text=""
  for word in "$@"; do
    [[ $word =~ ^[-A-Za-z0-9_./=,+:@%]+$ ]] || word="'${word//\'/\'\\\'\'}'"
    text+="${text:+ }$word"
  done
  printf '%s\n' "$text"
}

# Builds the test programs and what they start (the sample data generator, the program
# and the publisher server) in the given build folder.
sanitizer_build() {
  local build="$1" jobs="$2"
  shift 2
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  cmake --build "$build" -j"$jobs" --target "$@" pryx-sampledata pryx pryx-publisher-server
}

# The exit status of a test program whose sanitizer found something (a leak, a race) by the
# time it ended; its tests' own outcome is then read from gtest's summary in its log.
SANITIZER_EXIT=66

# Makes the folders of a run's reports, removed when the calling script ends, and sets
# `sanitizer_reports` to the one the reports go to. They stand outside the build folder (the
# reports once went to build-asan/reports, which is the reports module's build folder, and
# emptying it before each program deleted that module's build): under /tmp, in a folder of the
# run's own that others may pass through but not list. A program a test starts may run as another
# user (the tests act as user 65534 when they run as root), so the reports folder is writable
# by everyone and sticky, as /tmp is; its name is random, and only the programs of the run
# know it (it reaches them through their environment, never a command line, and the options
# files that name it can be read by the runner alone), so nobody can lay a name there
# beforehand for a sanitizer to write through; a name laid there all the same fails the run
# (sanitizer_verdict). Each test program has a reports folder of its own (sanitizer_run), kept
# until the run ends: a child still ending after its test program ended cannot put its
# report in the next program's log, and sanitizer_late_reports finds it. Beside them stand
# the options files sanitizer_run lays (`sanitizer_options`), which only the runner writes
# and reads, and the runner's own folder where the reports are read (sanitizer_take_reports).
# The sanitizers' suppressions are read by every program of the run, a child running as
# another user included, and the checkout may lie where that user cannot pass (a home or a
# temporary folder of mode 700): a sanitizer that cannot read them ends the program before
# its test has run. So the run reads a copy of them (`sanitizer_suppressions`), which anyone
# may read and only the runner change.
sanitizer_reports_start() {
  sanitizer_folder=$(mktemp -d /tmp/pryx-sanitizer.XXXXXXXXXX)
  trap 'rm -rf -- "$sanitizer_folder"' EXIT
  chmod 711 "$sanitizer_folder"
  sanitizer_suppressions="$sanitizer_folder/suppressions"
  mkdir -m 755 -- "$sanitizer_suppressions"
  install -m 644 -- scripts/*.supp "$sanitizer_suppressions/"
  sanitizer_reports="$sanitizer_folder/$(mktemp -u XXXXXXXXXXXXXXXX)"
  sanitizer_options="$sanitizer_folder/options"
  sanitizer_past=()
}

# A reports folder of a new name for the next program, in every *SAN_OPTIONS variable set.
sanitizer_next_reports() {
  local previous="$sanitizer_reports" variable
  sanitizer_reports="$sanitizer_folder/$(mktemp -u XXXXXXXXXXXXXXXX)"
  for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    if [ -n "${!variable:-}" ]; then export "$variable=${!variable//"$previous"/"$sanitizer_reports"}"; fi
  done
}

# Options for every *SAN_OPTIONS variable of a run: where the reports go. Every report goes to
# a file of its own in the folder of sanitizer_reports_start (log_path adds ".<program>.<process
# id>"), never to standard error: a test may point the test program's standard error at a
# pipe of its own (to read what the program says there), and the output of a program a test
# starts goes to the test, which reads it or drops it; a report written there is lost.
# sanitizer_run adds those files to the test program's log, where they are counted.
# A test starts the sample data generator, the program, the publisher server or itself again
# as a child: with halt_on_error=0 a report does not change how the child ends, and it ends as
# it would without them (exitcode=0: the test sees the child's own exit status), its reports
# in files named after the argument ("child" by default). The test program itself writes to
# files named "own..." and a report makes it end with SANITIZER_EXIT: sanitizer_run leaves a
# file of options named after the program's process id in the options folder, which only that
# process finds (include_if_exists).
# In a build with several sanitizers in one runtime these options are shared, and the one
# variable read last wins: every variable of the run ends with this same text. A sanitizer
# with a runtime of its own (the undefined-behaviour one, linked into each program by
# scripts/asan.sh) writes to files of its own, named by the argument (one of
# SANITIZER_REPORT_NAMES), since two runtimes writing one file would overwrite each other's
# reports.
sanitizer_child_options() {
  echo "exitcode=0 log_path=$sanitizer_reports/${1:-child} log_exe_name=1 include_if_exists=$sanitizer_options/${1:-child}.%p"
}

# The names sanitizer_child_options may be given; the test program's own files are named as
# these with "own" for "child".
SANITIZER_REPORT_NAMES=(child child-ubsan)

# The options of scripts/asan.sh's run. halt_on_error=0 (the checks are built recoverable):
# every report of a run is listed; any report fails the run. The new/delete mismatch checks
# stay on; the sanitizer's own suppressions cannot name them, so scripts/asan-mismatch.supp
# names the libraries whose mismatches are set aside here, matched on the frame that frees the
# block. Leaks of the libraries are set aside the same way, by the frame that allocated the
# block (scripts/lsan-library.supp; see there why scripts/lsan.supp cannot name them).
# Options the caller sets in ASAN_OPTIONS come first (fast_unwind_on_malloc=0, say, for
# whole allocation stacks through the libraries built without frame pointers).
asan_options() {
  local reports ubsan_reports
  reports="$(sanitizer_child_options)"
  ubsan_reports="$(sanitizer_child_options child-ubsan)"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-} detect_leaks=1 halt_on_error=0 suppressions=$sanitizer_suppressions/asan.supp $reports"
  export LSAN_OPTIONS="suppressions=$sanitizer_suppressions/lsan.supp print_suppressions=0 $reports"
  export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=0 report_error_type=1 $ubsan_reports"
}

# The options of scripts/tsan.sh's run. halt_on_error=0: every report of a run is listed; any
# report fails the run, the reports of the programs the tests start included.
# die_after_fork=0: some tests start a child (the sample data generator, the install that
# is killed at each step, a shell for the crontab line) from a process that already runs
# threads, or fork one that holds a lock or stops a small save part way; the child only
# calls exec or our own code that starts no thread, which is safe. A child whose work starts
# threads (a set of a few hundred files is placed on threads) is the test program started
# again (testutil::SaveStoppedAfterPort2): the sanitizer may end a forked copy that starts a
# thread ("dup thread with used id").
tsan_options() {
  local reports
  reports="$(sanitizer_child_options)"
  export TSAN_OPTIONS="suppressions=$sanitizer_suppressions/tsan.supp halt_on_error=0 second_deadlock_stack=1 history_size=4 print_suppressions=1 die_after_fork=0 $reports"
}

# Runs one test program into its log (appending) and sets `outcome` to passed, failed or how
# it ended early, with the test it was in, and `sanitizer_exit` to 1 when it ended with
# SANITIZER_EXIT (0 otherwise): then the caller must count at least one report in the log, or
# one was lost, and the run fails (sanitizer_verdict). The reports of the program and of the
# programs it started (see sanitizer_child_options) follow its output in the log, each file
# under a line naming the program. Never stops the calling script, whatever the program does.
sanitizer_run() {
  local log="$1"
  shift
  local code=0 start last report own
  sanitizer_next_reports
  rm -rf -- "$sanitizer_options"
  mkdir -m 1777 -- "$sanitizer_reports"
  mkdir -m 700 -- "$sanitizer_options"
  start=$(($(wc -l <"$log" 2>/dev/null || echo 0) + 1))
  # The shell's process id is the test program's: exec keeps it.
  SANITIZER_OWN_REPORTS="$sanitizer_reports" SANITIZER_OWN_OPTIONS="$sanitizer_options" bash -c '
    for name in "${@:3:$2}"; do
      echo "log_path=$SANITIZER_OWN_REPORTS/own${name#child} exitcode=$1" >"$SANITIZER_OWN_OPTIONS/$name.$$" || exit 1
    done
    unset SANITIZER_OWN_REPORTS SANITIZER_OWN_OPTIONS
    shift $(($2 + 2)) && exec "$@"' \
    _ "$SANITIZER_EXIT" "${#SANITIZER_REPORT_NAMES[@]}" "${SANITIZER_REPORT_NAMES[@]}" "$@" >>"$log" 2>&1 || code=$?
  last=$(tail -n +"$start" "$log" | grep -E '^\[ +(RUN|OK|FAILED|SKIPPED) +\]' | tail -n 1 || true)
  # shellcheck disable=SC2034 # read by the caller
  sanitizer_exit=0
  if [ "$code" -eq "$SANITIZER_EXIT" ]; then sanitizer_exit=1; fi
  if [ "$code" -eq 0 ]; then
    outcome="passed"
  elif [ "$code" -eq "$SANITIZER_EXIT" ] && tail -n +"$start" "$log" | grep '^\[==========\] .* ran\.' >/dev/null; then
    # Ran to its end; the caller counts its reports (and fails it when it finds none).
    outcome="passed"
    if tail -n +"$start" "$log" | grep -E '^\[  FAILED  \] [0-9]+ tests?,' >/dev/null; then
      outcome="FAILED (exit $code)"
    fi
  elif ! tail -n +"$start" "$log" | grep '^\[==========\] .* ran\.' >/dev/null; then
    # No gtest footer: the program died (a signal, or a sanitizer that halted it).
    local how="exit $code"
    [ "$code" -gt 128 ] && how="signal $((code - 128))"
    outcome="CRASHED ($how)"
    case "$last" in
      '[ RUN'*) outcome+=" in ${last##* }" ;;
    esac
  else
    outcome="FAILED (exit $code)"
  fi
  own=""
  for report in "$sanitizer_options/${SANITIZER_REPORT_NAMES[0]}".*; do
    [ -e "$report" ] && own="${report##*.}"
  done
  sanitizer_unread=0
  sanitizer_take_reports "$sanitizer_reports" "$log" "$own"
  sanitizer_past+=("$sanitizer_reports $own $log")
  rm -rf -- "$sanitizer_options"
}

# Once every program has run: the reports written after their test program ended (by a child
# it did not wait for) are added to its log, and `late` names those logs (empty when none).
# Each such program failed the run: a report it was judged without.
sanitizer_late_reports() {
  local past folder own log before
  late=()
  for past in "${sanitizer_past[@]}"; do
    read -r folder own log <<<"$past"
    before=$(wc -l <"$log")
    sanitizer_unread=0
    sanitizer_take_reports "$folder" "$log" "$own"
    if [ "$(wc -l <"$log")" -ne "$before" ]; then
      printf '\n== (the reports above were written after the test program ended)\n' >>"$log"
      late+=("$log")
    fi
  done
}

# Adds the report files of the reports folder $1 to the log $2, each under a line naming the
# program (process $3 is the test program itself). Anyone may write in that folder, and the
# runner may be root: a name is first moved (renamed, never followed) into the runner's own
# folder, where nobody else can change what it stands for, and read there only when it is a
# file as a sanitizer writes it, a plain file with one name; a link, another name of some
# file, a pipe or a folder is named in the log, left unread and counted in sanitizer_unread.
sanitizer_take_reports() {
  local folder="$1" log="$2" own="$3" taken="$sanitizer_folder/taken" report name what
  rm -rf -- "$taken"
  mkdir -m 700 -- "$taken"
  for report in "$folder"/own*.* "$folder"/child*.*; do
    name="${report##*/}"
    [[ $name =~ ^(own|child)[^.]*\.(.+)\.([0-9]+)$ ]] || continue
    mv -T -- "$report" "$taken/$name" 2>/dev/null || continue
    if [ -L "$taken/$name" ] || [ ! -f "$taken/$name" ] || [ "$(stat -c %h -- "$taken/$name")" -ne 1 ]; then
      printf '\n== left unread: %s in the reports folder is no file a sanitizer wrote\n' "$name" >>"$log"
      sanitizer_unread=$((sanitizer_unread + 1))
      continue
    fi
    case "$name" in
      own*) [ "${BASH_REMATCH[3]}" = "$own" ] && what="the test program" || what="a copy the test program forked" ;;
      *) what="started by the tests" ;;
    esac
    printf '\n== reports of %s (process %s), %s\n' "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}" "$what" >>"$log"
    cat -- "$taken/$name" >>"$log"
  done
  rm -rf -- "$taken"
}

# Sets `result` to the verdict on the program sanitizer_run just ran, given the number of
# reports counted in its log: its outcome, or a failure when it passed with reports, or when
# it ended as a sanitizer ends a program after a report and none was found (one was lost), or
# when names no sanitizer wrote stood in its reports folder (a report may have gone through
# them elsewhere), or when a sanitizer could not run in a program it started ($2 of the
# log's lines say so: sanitizer_stopped_count), whose faults no report would then show.
# shellcheck disable=SC2034 # read by the caller
sanitizer_verdict() {
  result="$outcome"
  if [ "$outcome" = passed ] && [ "$1" -gt 0 ]; then
    result="FAILED (sanitizer reports)"
  elif [ "$outcome" = passed ] && [ "${2:-0}" -gt 0 ]; then
    result="FAILED (a sanitizer could not run)"
  elif [ "$sanitizer_exit" -eq 1 ] && [ "$1" -eq 0 ]; then
    result="FAILED (exit $SANITIZER_EXIT with no report found)"
  elif [ "$outcome" = passed ] && [ "$sanitizer_unread" -gt 0 ]; then
    result="FAILED ($sanitizer_unread name(s) in the reports folder that no sanitizer wrote)"
  fi
}

# The lines of the log $1 where a sanitizer says it ended a program for want of what it
# needs (its suppressions or options unreadable, memory it could not get, a check of its
# own), not for a fault it found: in a program a test started this is no report, and the
# test may pass all the same.
sanitizer_stopped_count() {
  grep -cE '^(==[0-9]+==)?(ERROR: )?[A-Za-z]*Sanitizer:? (failed to |CHECK failed)|^FATAL: [A-Za-z]*Sanitizer|^ERROR: (Invalid value for .* option|[A-Za-z]*Sanitizer failed)' "$1" || true
}

# Counts the reports of an address sanitizer run's log (the test program's and its
# children's): prints "<address reports> <set aside> <leaks> <set aside> <undefined-behaviour
# reports>", and writes the reports that count to the file $2. An address report is set aside
# when it is a new/delete mismatch and the first frame of the freeing stack outside the
# sanitizer names a line of scripts/asan-mismatch.supp; a leak (each "Direct"/"Indirect leak
# of" entry counts as one) when the first frame of its allocation stack outside the
# sanitizer's allocator names a line of scripts/lsan-library.supp ("indirect_leak:" lines only
# for indirect leaks).
asan_count_reports() {
  # The paths reach awk through the environment: its -v would read a backslash in them as an
  # escape.
  PRYX_MISMATCH="$PWD/scripts/asan-mismatch.supp" PRYX_LIBRARY="$PWD/scripts/lsan-library.supp" PRYX_SHOWN="$2" awk '
    function load(file, prefix,   line, part) {
      while ((getline line < file) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, part, ":")
        rule[++rules] = prefix part[1] SUBSEP substr(line, length(part[1]) + 2)
      }
    }
    BEGIN { shown = ENVIRON["PRYX_SHOWN"]; load(ENVIRON["PRYX_MISMATCH"], ""); load(ENVIRON["PRYX_LIBRARY"], "") }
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

# scripts/asan.sh's verdict on the log $1 of the program sanitizer_run just ran: sets `result`
# (sanitizer_verdict) and `counts` (its reports, for the summary), and writes the reports that
# count to the file $2.
asan_verdict() {
  local asan aside leaks leaks_aside ubsan
  : >"$2"
  read -r asan aside leaks leaks_aside ubsan < <(asan_count_reports "$1" "$2")
  sanitizer_verdict $((asan + leaks + ubsan)) "$(sanitizer_stopped_count "$1")"
  # shellcheck disable=SC2034 # read by the caller
  counts="$asan address ($aside third-party mismatch set aside), $leaks leak ($leaks_aside of the libraries set aside), $ubsan undefined-behaviour report(s)"
}

# scripts/tsan.sh's verdict on the log $1 of the program sanitizer_run just ran: sets `result`
# (sanitizer_verdict) and `counts`.
tsan_verdict() {
  local warnings suppressed
  warnings=$(grep -c '^WARNING: ThreadSanitizer' "$1" || true)
  suppressed=$(sed -n 's/^ThreadSanitizer: Matched \([0-9]*\) suppressions.*/\1/p' "$1" | awk '{ n += $1 } END { print n + 0 }')
  sanitizer_verdict "$warnings" "$(sanitizer_stopped_count "$1")"
  # shellcheck disable=SC2034 # read by the caller
  counts="$warnings sanitizer report(s), $suppressed suppressed"
}

# The tests a log's runs passed, failed and skipped, added up over its runs.
sanitizer_test_counts() {
  awk '/^\[  PASSED  \] [0-9]+ tests?\./ { p += $4 }
       /^\[  FAILED  \] [0-9]+ tests?,/ { f += $4 }
       /^\[  SKIPPED \] [0-9]+ tests?,/ { s += $4 }
       END { printf "%d passed, %d failed, %d skipped", p, f, s }' "$1"
}
