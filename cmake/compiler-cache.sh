#!/bin/sh
# The build's compiler launcher when ccache is installed (CMakeLists.txt):
#   compiler-cache.sh CCACHE COMPILER ARGS...
# compiles through ccache when its cache folder (CCACHE_DIR, else ccache's default under the
# user's cache folder) and its temporary folder can be written, and straight otherwise: with
# a home that cannot be written (read-only, or HOME=/nonexistent as package builders run)
# ccache fails every compile. A home that does not exist is not made for it. It is looked at
# for each compile (a few milliseconds), since the home may differ from the configure's and
# from one build to the next. The first compile without the cache says why on standard
# error; the note it leaves in the build folder keeps the others quiet until the cache can
# be used again.
ccache=$1
shift
note=.pryx-no-compiler-cache
why=
if ! dir=$("$ccache" -k cache_dir 2>/dev/null) || ! tmp=$("$ccache" -k temporary_dir 2>/dev/null) ||
  [ -z "$dir" ] || [ -z "$tmp" ]; then
  why="ccache does not say where its cache is"
elif [ -n "${HOME:-}" ] && [ ! -d "$HOME" ] && case "$dir/" in "$HOME"/*) true ;; *) false ;; esac; then
  why="its folder $dir lies in the home folder $HOME, which does not exist"
else
  for folder in "$dir" "$tmp"; do
    probe="$folder/.pryx-probe.$$"
    if ! said=$({ mkdir -p -- "$folder" && : >"$probe" && rm -f -- "$probe"; } 2>&1); then
      why="its folder $folder cannot be written${said:+ (${said##*: })}"
      break
    fi
  done
fi
if [ -z "$why" ]; then
  if [ -d "$note" ]; then rmdir -- "$note" 2>/dev/null; fi
  exec "$ccache" "$@"
fi
if mkdir -- "$note" 2>/dev/null; then
  echo "Compiling without the compiler cache: $why. Set CCACHE_DIR to a folder you can write to use one." >&2
fi
exec "$@"
