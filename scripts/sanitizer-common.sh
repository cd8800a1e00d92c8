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
#   install_files: scripts/check-install.sh installs the build and looks at the files; it
#                  runs no code of ours.
SANITIZER_OTHER_TESTS=(install_files)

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

# Options for every *SAN_OPTIONS variable of a run: where the reports go. Every report goes to
# a file of its own in the given folder (log_path adds ".<program>.<process id>"), never to
# standard error: a test may point the test program's standard error at a pipe of its own (to
# read what the program says there), and the output of a program a test starts goes to the
# test, which reads it or drops it; a report written there is lost. sanitizer_run adds those
# files to the test program's log, where they are counted.
# A test starts the sample data generator, the program, the publisher server or itself again
# as a child: with halt_on_error=0 a report does not change how the child ends, and it ends as
# it would without them (exitcode=0: the test sees the child's own exit status), its reports
# in files named after the second argument ("child" by default). The test program itself
# writes to files named "own..." and a report makes it end with SANITIZER_EXIT: sanitizer_run
# leaves a file of options named after the program's process id in the folder's options/,
# which only that process finds (include_if_exists).
# In a build with several sanitizers in one runtime these options are shared, and the one
# variable read last wins: every variable of the run ends with this same text. A sanitizer
# with a runtime of its own (the undefined-behaviour one, linked into each program by
# scripts/asan.sh) writes to files of its own, named by the second argument (one of
# SANITIZER_REPORT_NAMES), since two runtimes writing one file would overwrite each other's
# reports.
sanitizer_child_options() {
  echo "exitcode=0 log_path=$1/${2:-child} log_exe_name=1 include_if_exists=$1/options/${2:-child}.%p"
}

# The names sanitizer_child_options may be given; the test program's own files are named as
# these with "own" for "child".
SANITIZER_REPORT_NAMES=(child child-ubsan)

# Runs one test program into its log (appending) and sets `outcome` to passed, failed or how
# it ended early, with the test it was in, and `sanitizer_exit` to 1 when it ended with
# SANITIZER_EXIT (0 otherwise): then the caller must count at least one report in the log, or
# one was lost, and the run fails. The reports of the program and of the programs it started
# (see sanitizer_child_options; the folder is $sanitizer_reports) follow its output in the
# log, each file under a line naming the program. Never stops the calling script, whatever the
# program does.
sanitizer_run() {
  local log="$1"
  shift
  local code=0 start last report name pid own what
  rm -rf "$sanitizer_reports"
  mkdir -p "$sanitizer_reports/options"
  start=$(($(wc -l <"$log" 2>/dev/null || echo 0) + 1))
  # The shell's process id is the test program's: exec keeps it.
  bash -c 'for name in "${@:3:$2}"; do echo "log_path=$0/own${name#child} exitcode=$1" >"$0/options/$name.$$" || exit 1; done
           shift $(($2 + 2)) && exec "$@"' \
    "$sanitizer_reports" "$SANITIZER_EXIT" "${#SANITIZER_REPORT_NAMES[@]}" "${SANITIZER_REPORT_NAMES[@]}" "$@" >>"$log" 2>&1 || code=$?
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
  for report in "$sanitizer_reports/options/${SANITIZER_REPORT_NAMES[0]}".*; do
    [ -e "$report" ] && own="${report##*.}"
  done
  for report in "$sanitizer_reports"/own*.* "$sanitizer_reports"/child*.*; do
    [ -e "$report" ] || continue
    name="${report##*/}"
    pid="${name##*.}"
    name="${name#*.}"
    name="${name%.*}"
    case "${report##*/}" in
      own*) [ "$pid" = "$own" ] && what="the test program" || what="a copy the test program forked" ;;
      *) what="started by the tests" ;;
    esac
    printf '\n== reports of %s (process %s), %s\n' "$name" "$pid" "$what" >>"$log"
    cat "$report" >>"$log"
  done
  rm -rf "$sanitizer_reports"
}

# The tests a log's runs passed, failed and skipped, added up over its runs.
sanitizer_test_counts() {
  awk '/^\[  PASSED  \] [0-9]+ tests?\./ { p += $4 }
       /^\[  FAILED  \] [0-9]+ tests?,/ { f += $4 }
       /^\[  SKIPPED \] [0-9]+ tests?,/ { s += $4 }
       END { printf "%d passed, %d failed, %d skipped", p, f, s }' "$1"
}
