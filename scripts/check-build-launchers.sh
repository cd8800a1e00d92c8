#!/usr/bin/env bash
# Holds what the build runs the compiler and moc through, from a folder whose path holds a
# space, a quote, a "$" and an é, and scripts/compile-alone.sh, which compiles each file of the
# build's batches on its own, on a build folder given either way.
# cmake/moc-own-includes.sh hands moc the include folders of the source tree and the build
# folder, and no other.
# cmake/compiler-cache.sh, the build's compiler launcher, with ccache itself: a home that
# cannot be written (one that does not exist, as package builders give HOME=/nonexistent, one
# of mode 555, and, run by root, one on a read-only mount) leaves the compiles to go on
# without the cache, said once and the home left as it was; a cache that can be written is
# used, and a later compile without it is said again; ccache's own switches, which turn it off
# or make it read-only, are ccache's to obey, quietly. Every case runs whatever the compiler
# cache settings of the user running the check. Run by root, each home is tried as root
# (for whom a mode holds only without the power to pass it: setpriv drops it) and as user
# 65534. Run by another user, or where root cannot drop that power or mount, it runs the cases
# it can and ends with status 77, which ctest counts as a test skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher="$PWD/cmake/compiler-cache.sh"
root=0
[ "$(id -u)" -eq 0 ] && root=1
as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pryx-launchers-check.XXXXXX")
# User 65534 passes through it; where it cannot reach the temporary folder, /tmp will do.
if [ "$root" -eq 1 ] && chmod 711 "$work" && ! as_other test -x "$work"; then
  rm -rf -- "$work"
  work=$(mktemp -d /tmp/pryx-launchers-check.XXXXXX)
  chmod 711 "$work"
fi
trap 'chmod -R u+rwX -- "$work" 2>/dev/null; rm -rf -- "$work"' EXIT
failures=0
cases=0
left_out=()

# moc, in a build folder of a checkout whose path the shell would misread, is given the
# checkout's and the build's include folders as they stand, and no other; a stand-in for moc
# says what it was given, a word a line.
checkout="$work/it's é \$HOME \`x\` \"y\"/pryx"
mkdir -p "$checkout/build"
install -m 755 cmake/moc-own-includes.sh "$checkout/build/"
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >"$work/moc"
chmod +x "$work/moc"
printf '%s\n' "$work/moc" "$checkout" "$checkout/build" >"$checkout/build/moc-own-includes.txt"
wrong=""
said=$("$checkout/build/moc-own-includes.sh" "-I$checkout" "-I$checkout/platform" -I/usr/include "-I$checkout/build/x_autogen/include" \
  "-I$checkout-other" -DX=1 "$checkout/platform/core/SetLock.h" 2>&1) || wrong="it failed: $said"
expected=$(printf '%s\n' "-I$checkout" "-I$checkout/platform" "-I$checkout/build/x_autogen/include" -DX=1 "$checkout/platform/core/SetLock.h")
[ -n "$wrong" ] || [ "$said" = "$expected" ] || wrong="moc was given: $(printf '%s' "$said" | paste -sd ' ')"
cases=$((cases + 1))
if [ -n "$wrong" ]; then echo "FAILED: moc's include folders: $wrong"; failures=$((failures + 1)); else echo "ok: moc's include folders"; fi

# scripts/compile-alone.sh, in a checkout of its own, on a build folder given by an absolute
# path and by one from the checkout: a stand-in build of one batch, which brings in two files
# of the checkout; the second compiles on its own, or, in the failing cases, only after the
# first. Each run checks that one file, where it was told, and makes nothing in the checkout
# beyond the build folder.
alone_checkout="$work/alone é \$HOME/pryx"
mkdir -p "$alone_checkout/scripts" "$alone_checkout/src"
cp scripts/compile-alone.sh "$alone_checkout/scripts/"
printf 'struct First {};\n' >"$alone_checkout/src/first.cpp"
# Lays out a build in $1 whose batch brings in src/first.cpp and src/second.cpp.
alone_build() {
  local batch="$1/batches/one/batch_0.cpp"
  mkdir -p "$1/batches/one" "$1/CMakeFiles"
  printf '#include "src/first.cpp"\n#include "src/second.cpp"\n' >"$batch"
  : >"$1/CMakeFiles/one.o"
  batch="${batch//\$/\$\$}"
  batch="${batch// /\$ }"
  batch="${batch//:/\$:}"
  printf 'rule cxx\n  command = c++ -I. -o $out -c $in\nbuild CMakeFiles/one.o: cxx %s\n' "$batch" >"$1/build.ninja"
}
alone_cases=(
  "an absolute build folder|$work/alone build é \$x|0|every file of the batches compiles on its own (1 checked).|int second() { return 2; }"
  "a build folder from the checkout|out é \$x|0|every file of the batches compiles on its own (1 checked).|int second() { return 2; }"
  "an absolute build folder, a file that needs its batch|$work/alone build é \$x|1|FAILED: 1 file(s) compile only in their batch|First second;"
  "a build folder from the checkout, a file that needs its batch|out é \$x|1|FAILED: 1 file(s) compile only in their batch|First second;"
)
for row in "${alone_cases[@]}"; do
  IFS='|' read -r what build expected line source <<<"$row"
  printf '%s\n' "$source" >"$alone_checkout/src/second.cpp"
  case "$build" in /*) built="$build" ;; *) built="$alone_checkout/$build" ;; esac
  rm -rf -- "$built"
  find "$alone_checkout" -mindepth 1 -maxdepth 1 ! -name scripts ! -name src -exec rm -rf -- {} +
  alone_build "$built"
  wrong=""
  code=0
  said=$(ALONE_JOBS=1 "$alone_checkout/scripts/compile-alone.sh" "$build" 2>&1 </dev/null) || code=$?
  [ "$code" -eq "$expected" ] || wrong="it ended with status $code, not $expected"
  printf '%s\n' "$said" | grep -qF -- "$line" || wrong+="${wrong:+; }it did not say \"$line\""
  [ -e "$built/compile-alone/build.ninja" ] || wrong+="${wrong:+; }its check is not in the build folder"
  left=$(cd "$alone_checkout" && find . -mindepth 1 -maxdepth 1 ! -name scripts ! -name src ! -name "${build%%/*}" | paste -sd ' ')
  [ -z "$left" ] || wrong+="${wrong:+; }it made $left in the checkout"
  cases=$((cases + 1))
  if [ -n "$wrong" ]; then
    echo "FAILED: compile-alone.sh with $what: $wrong. What it said:"
    printf '%s\n' "$said" | head -20 | sed 's/^/  | /'
    failures=$((failures + 1))
  else
    echo "ok: compile-alone.sh with $what"
  fi
done

if ! ccache=$(command -v ccache); then
  echo "ccache is not installed: its cases are left out."
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
printf 'int main() { return 0; }\n' >"$work/source.cpp"
chmod 644 "$work/source.cpp"
# The cases run with ccache as it is for anyone, whatever the settings of the user running the
# check: none of ccache's variables (its switches, CCACHE_DISABLE and CCACHE_READONLY, among
# them) nor the XDG folders, and a settings file of the check's own, empty but where a case
# says, in place of the user's and the system's (which, with CCACHE_CONFIGPATH, is not read).
settings="$work/ccache.conf"
: >"$settings"
chmod 644 "$settings"
clean=(env)
for name in $(compgen -e); do
  case "$name" in CCACHE_* | XDG_CACHE_HOME | XDG_CONFIG_HOME | XDG_RUNTIME_DIR) clean+=(-u "$name") ;; esac
done
clean+=(CCACHE_CONFIGPATH="$settings" PRYX_DOLLAR='$')
# CCACHE_DIR for the folder $1: ccache reads a "$" there as the start of a variable's name,
# and knows no escape, so each "$" of the path is one held by a variable.
ccache_dir() { printf '%s' "${1//\$/\$\{PRYX_DOLLAR\}}"; }

# Compiles the source twice through the launcher in a build folder of its own, as the user
# the words before "--" make (none: this one), with the environment after it; each compile's
# standard error in said.1 and said.2. Sets `folder` and `wrong` (what failed, or empty).
compile_twice() {
  local -a as=()
  while [ "$1" != -- ]; do as+=("$1"); shift; done
  shift
  local n
  folder=$(mktemp -d "$work/build.XXXXXX")
  chmod 755 "$folder"
  [ "${as[0]:-}" != as_other ] || chown 65534:65534 "$folder"
  wrong=""
  for n in 1 2; do
    if ! (cd "$folder" && "${as[@]}" "${clean[@]}" "$@" \
      "$launcher" "$ccache" c++ -c "$work/source.cpp" -o "object.$n.o") >"$folder/said.$n" 2>&1 </dev/null ||
      [ ! -s "$folder/object.$n.o" ]; then
      wrong+="${wrong:+; }compile $n failed: $(head -c 300 "$folder/said.$n" | paste -sd ' ')"
    fi
  done
}

# Says how the case $1 went, from `wrong`.
outcome() {
  cases=$((cases + 1))
  if [ -n "$wrong" ]; then
    echo "FAILED: $1: $wrong"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

# Whether the compiles just made went on without the cache, said once, the home $1 as it was
# (absent, or holding the names $2).
without_cache() {
  grep -q '^Compiling without the compiler cache: ' "$folder/said.1" || wrong+="${wrong:+; }the first compile did not say it went without the cache"
  [ ! -s "$folder/said.2" ] || wrong+="${wrong:+; }the second compile said: $(head -c 200 "$folder/said.2" | paste -sd ' ')"
  if [ -z "$2" ]; then
    [ ! -e "$1" ] || wrong+="${wrong:+; }the home was made"
  else
    [ "$(ls -A -- "$1" | paste -sd ' ')" = "$2" ] || wrong+="${wrong:+; }the home holds $(ls -A -- "$1" | paste -sd ' ')"
  fi
}

users=(self)
if [ "$root" -eq 1 ]; then users+=(other); else left_out+=("the homes as user 65534 (they need root)"); fi
for user in "${users[@]}"; do
  as=()
  [ "$user" = other ] && as=(as_other)
  who=""
  [ "$user" = other ] && who=", as user 65534"

  missing="$work/home $user that does not exist"
  compile_twice "${as[@]}" -- HOME="$missing"
  without_cache "$missing" ""
  outcome "a home that does not exist$who"

  readonly_home="$work/home $user of mode 555"
  mkdir -p "$readonly_home/.cache"
  [ "$user" = other ] && chown -R 65534:65534 "$readonly_home"
  chmod 555 "$readonly_home/.cache" "$readonly_home"
  mode_as=("${as[@]}")
  # Root passes any mode but for this.
  # shellcheck disable=SC2054 # one word
  [ "$user" = self ] && [ "$root" -eq 1 ] && mode_as=(setpriv --bounding-set=-dac_override,-dac_read_search)
  if [ "${#mode_as[@]}" -gt 0 ] && ! "${mode_as[@]}" true 2>/dev/null; then
    left_out+=("a home of mode 555$who (the power to pass modes cannot be dropped here)")
  else
    compile_twice "${mode_as[@]}" -- HOME="$readonly_home"
    without_cache "$readonly_home" .cache
    outcome "a home of mode 555$who"
  fi

  # A cache that can be written is used; once it cannot, that is said again.
  cache="$work/cache $user"
  mkdir "$cache"
  [ "$user" = other ] && chown 65534:65534 "$cache"
  compile_twice "${as[@]}" -- HOME="$missing" CCACHE_DIR="$(ccache_dir "$cache")"
  [ ! -s "$folder/said.1" ] && [ ! -s "$folder/said.2" ] || wrong+="${wrong:+; }a compile said: $(cat "$folder/said.1" "$folder/said.2" | head -c 200 | paste -sd ' ')"
  [ -n "$(find "$cache" -type f -name '*R' -print -quit)" ] || wrong+="${wrong:+; }nothing was kept in the cache"
  first="$folder"
  (cd "$first" && "${as[@]}" "${clean[@]}" HOME="$missing" CCACHE_DIR="$(ccache_dir "$missing/cache")" "$launcher" "$ccache" c++ -c "$work/source.cpp" -o off.o) \
    >"$first/said.off" 2>&1 || wrong+="${wrong:+; }the compile without the cache failed"
  (cd "$first" && "${as[@]}" "${clean[@]}" HOME="$missing" CCACHE_DIR="$(ccache_dir "$cache")" "$launcher" "$ccache" c++ -c "$work/source.cpp" -o on.o) \
    >"$first/said.on" 2>&1 || wrong+="${wrong:+; }the compile with the cache failed"
  (cd "$first" && "${as[@]}" "${clean[@]}" HOME="$missing" CCACHE_DIR="$(ccache_dir "$missing/cache")" "$launcher" "$ccache" c++ -c "$work/source.cpp" -o off2.o) \
    >"$first/said.off2" 2>&1 || wrong+="${wrong:+; }the second compile without the cache failed"
  grep -q '^Compiling without the compiler cache: ' "$first/said.off2" ||
    wrong+="${wrong:+; }a compile without the cache after one with it did not say so"
  outcome "a cache that can be written$who"
done

# The user's own settings, in the environment or in ccache's settings file, that turn the cache
# off or make it one that is only read: the compiles go through ccache as they say, and
# nothing is said nor kept. A CCACHE_DIR naming a variable that is not set leaves them to go
# on without the cache, said once in ccache's own words.
switch_cases=(
  "CCACHE_DISABLE in the environment|CCACHE_DISABLE=1||"
  "CCACHE_READONLY in the environment|CCACHE_READONLY=1||"
  "disable = true in ccache's settings||disable = true|"
  "read_only = true in ccache's settings||read_only = true|"
  "a CCACHE_DIR naming a variable that is not set|CCACHE_DIR=\$PRYX_UNSET/cache||(CCACHE_DIR: environment variable \"PRYX_UNSET\" not set)"
)
home="$work/home of the settings that does not exist"
for row in "${switch_cases[@]}"; do
  IFS='|' read -r what variable setting word <<<"$row"
  printf '%s\n' "$setting" >"$settings"
  cache=$(mktemp -d "$work/cache.XXXXXX")
  compile_twice -- HOME="$home" CCACHE_DIR="$(ccache_dir "$cache")" ${variable:+"$variable"}
  : >"$settings"
  if [ -z "$word" ]; then
    [ ! -s "$folder/said.1" ] && [ ! -s "$folder/said.2" ] || wrong+="${wrong:+; }a compile said: $(cat "$folder/said.1" "$folder/said.2" | head -c 200 | paste -sd ' ')"
  else
    without_cache "$home" ""
    grep -qF -- "$word" "$folder/said.1" || wrong+="${wrong:+; }the first compile did not say $word"
  fi
  kept=$(find "$cache" -type f \( -name '*R' -o -name '*M' \) | wc -l)
  [ "$kept" -eq 0 ] || wrong+="${wrong:+; }$kept file(s) were kept in the cache"
  outcome "$what"
done

# A home on a read-only mount, as root of a mount namespace of its own: one whose cache was
# used in the same build folder before it was mounted so.
if [ "$root" -eq 1 ] && unshare -m true 2>/dev/null; then
  mounted="$work/home on a read-only mount"
  mkdir -p "$mounted/.cache"
  folder=$(mktemp -d "$work/build.XXXXXX")
  wrong=""
  (cd "$folder" && exec "${clean[@]}" HOME="$mounted" "$launcher" "$ccache" c++ -c "$work/source.cpp" -o object.0.o) >"$folder/said.0" 2>&1 </dev/null ||
    wrong+="${wrong:+; }the compile before the mount failed"
  [ ! -s "$folder/said.0" ] || wrong+="${wrong:+; }the compile before the mount said: $(head -c 200 "$folder/said.0" | paste -sd ' ')"
  for n in 1 2; do
    "${clean[@]}" HOME="$mounted" unshare -m sh -c 'mount --bind -o ro "$1" "$1" && cd "$2" && exec "$3" "$4" c++ -c "$5" -o "object.$6.o"' \
      _ "$mounted" "$folder" "$launcher" "$ccache" "$work/source.cpp" "$n" >"$folder/said.$n" 2>&1 </dev/null ||
      wrong+="${wrong:+; }compile $n failed: $(head -c 300 "$folder/said.$n" | paste -sd ' ')"
  done
  without_cache "$mounted" .cache
  outcome "a home on a read-only mount"
else
  left_out+=("a home on a read-only mount (it needs root, and a mount namespace of its own)")
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures of $cases case(s) of the build's launchers failed."
  exit 1
fi
if [ "${#left_out[@]}" -gt 0 ]; then
  echo "$cases case(s) passed; left out:"
  printf '  %s\n' "${left_out[@]}"
  exit 77
fi
echo "$cases case(s) passed."
