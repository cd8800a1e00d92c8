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

# Every test program of the configured build folder (each is one ctest test), or those
# that the words of the second argument name (shell patterns: "test_tools test_p*"). A word
# that names no test program is said on stderr; the caller stops when none is left.
sanitizer_programs() {
  local all program pattern found
  mapfile -t all < <(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: \(test_[a-z_]*\)$/\1/p')
  if [ -z "${2:-}" ]; then
    printf '%s\n' "${all[@]}"
    return
  fi
  local -a wanted
  read -r -a wanted <<<"$2"
  for pattern in "${wanted[@]}"; do
    found=0
    for program in "${all[@]}"; do
      # shellcheck disable=SC2053 # the word is a pattern
      if [[ $program == $pattern ]]; then
        found=1
        printf '%s\n' "$program"
      fi
    done
    [ "$found" -eq 1 ] || echo "$pattern: no such test program in $1" >&2
  done | awk '!seen[$0]++'
}

# Builds the test programs and what they start (the sample data generator, the program
# and the publisher server) in the given build folder.
sanitizer_build() {
  local build="$1" jobs="$2"
  shift 2
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  cmake --build "$build" -j"$jobs" --target "$@" pryx-sampledata pryx pryx-publisher-server
}

# Runs one test program into its log (appending: a program may run in several parts) and
# sets `outcome` to passed, failed or how it ended early, with the test it was in.
# Never stops the calling script, whatever the program does.
sanitizer_run() {
  local log="$1"
  shift
  local code=0 start last
  start=$(($(wc -l <"$log" 2>/dev/null || echo 0) + 1))
  "$@" >>"$log" 2>&1 || code=$?
  last=$(tail -n +"$start" "$log" | grep -E '^\[ +(RUN|OK|FAILED|SKIPPED) +\]' | tail -n 1 || true)
  if [ "$code" -eq 0 ]; then
    outcome="passed"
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
}

# The tests a log's runs passed, failed and skipped, added up over its runs.
sanitizer_test_counts() {
  awk '/^\[  PASSED  \] [0-9]+ tests?\./ { p += $4 }
       /^\[  FAILED  \] [0-9]+ tests?,/ { f += $4 }
       /^\[  SKIPPED \] [0-9]+ tests?,/ { s += $4 }
       END { printf "%d passed, %d failed, %d skipped", p, f, s }' "$1"
}
