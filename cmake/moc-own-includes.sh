#!/usr/bin/env bash
# Runs moc on one of our headers with only the include folders of this source tree and its
# build folder. moc reads every header an #include names that it can find on its search
# path, to learn their macros; through Qt's and the standard library's folders that was some
# 900 headers a file and 1.2 CPU seconds, about 2 CPU minutes of a clean build, for output
# that is the same without them: our headers use Qt's keywords, which moc knows by itself, and
# no Qt or library macro decides what they declare (a signal inside "#if QT_CONFIG(...)" would
# need Qt's folders back). The headers it no longer reads are no longer in its dependency list
# either; its output does not depend on them.
# The build folder has a copy of this script and, beside it, moc-own-includes.txt: moc's path,
# the source folder and the build folder, a line each (cmake/PryxModule.cmake), read as they
# stand (a path in the script itself would be read by the shell).
{ IFS= read -r moc && IFS= read -r source && IFS= read -r binary; } <"${BASH_SOURCE[0]%/*}/moc-own-includes.txt" || exit 1
args=()
for arg in "$@"; do
  case "$arg" in
    -I"$source" | -I"$source"/* | -I"$binary" | -I"$binary"/*)
      args+=("$arg") ;;
    -I*) ;;
    *) args+=("$arg") ;;
  esac
done
exec "$moc" "${args[@]}"
