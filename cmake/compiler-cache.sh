#!/bin/sh
# The build's compiler launcher when ccache is installed (CMakeLists.txt):
#   compiler-cache.sh CCACHE COMPILER ARGS...
# compiles through ccache when its cache folder (CCACHE_DIR, else ccache's default under the
# user's cache folder) and its temporary folder can be written, and straight otherwise: with
# a home that cannot be written (read-only, or HOME=/nonexistent as package builders run)
# ccache fails every compile. A home that does not exist is not made for it. It is looked at
# for each compile, since the home may differ from the configure's and from one build to the
# next, but cheaply: where ccache keeps the two folders is asked of it once for the
# environment at hand and noted in the build folder (a cache_dir changed in ccache's own
# settings file is seen once that note is deleted), and folders that are there are tried by
# the shell itself. Asking ccache each time (two runs of it) and trying the folders with files
# (more processes) added 110 ms to each compile on a loaded machine, four times a compile
# that the cache answers (28 ms); this way it adds 9 ms.
# The first compile without the cache says why on standard error; the note it leaves in the
# build folder keeps the others quiet until the cache can be used again.
ccache=$1
shift
note=.pryx-no-compiler-cache
where=.pryx-compiler-cache
# What decides where ccache keeps them.
asked="$ccache|${CCACHE_DIR-}|${CCACHE_TEMPDIR-}|${CCACHE_CONFIGPATH-}|${XDG_CACHE_HOME-}|${XDG_CONFIG_HOME-}|${XDG_RUNTIME_DIR-}|${HOME-}"
dir=
tmp=
if [ -f "$where" ] && { IFS= read -r noted && IFS= read -r dir && IFS= read -r tmp; } <"$where" 2>/dev/null &&
  [ "$noted" = "$asked" ]; then
  fresh=
else
  fresh=1
  dir=$("$ccache" -k cache_dir 2>/dev/null) || dir=
  [ -z "$dir" ] || tmp=$("$ccache" -k temporary_dir 2>/dev/null) || tmp=
fi
why=
if [ -z "$dir" ] || [ -z "$tmp" ]; then
  # Its own word comes with it (a CCACHE_DIR naming a variable that is not set), asked once
  # it is to be said.
  why="ccache does not say where its cache is"
  unsaid=cache_dir
  [ -z "$dir" ] || unsaid=temporary_dir
elif [ -n "${HOME:-}" ] && [ ! -d "$HOME" ] && case "$dir/" in "$HOME"/*) true ;; *) false ;; esac; then
  why="its folder $dir lies in the home folder $HOME, which does not exist"
else
  for folder in "$dir" "$tmp"; do
    # The kernel's word (a read-only mount included) for one that is there; else made and tried.
    if [ -d "$folder" ] && [ -w "$folder" ]; then continue; fi
    probe="$folder/.pryx-probe.$$"
    if ! said=$({ mkdir -p -- "$folder" && : >"$probe" && rm -f -- "$probe"; } 2>&1); then
      why="its folder $folder cannot be written${said:+ (${said##*: })}"
      break
    fi
  done
fi
if [ -n "$fresh" ] && [ -n "$dir" ] && [ -n "$tmp" ] && printf '%s\n' "$asked" "$dir" "$tmp" >"$where.$$" 2>/dev/null; then
  mv -f -- "$where.$$" "$where" 2>/dev/null || rm -f -- "$where.$$"
fi
if [ -z "$why" ]; then
  if [ -d "$note" ]; then rmdir -- "$note" 2>/dev/null; fi
  exec "$ccache" "$@"
fi
if mkdir -- "$note" 2>/dev/null; then
  if [ -n "${unsaid:-}" ]; then
    said=$("$ccache" -k "$unsaid" 2>&1 >/dev/null)
    said=${said%%"
"*}
    [ -z "$said" ] || why="$why (${said#ccache: error: })"
  fi
  echo "Compiling without the compiler cache: $why. Set CCACHE_DIR to a folder you can write to use one." >&2
fi
exec "$@"
