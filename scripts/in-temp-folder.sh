#!/usr/bin/env bash
# Runs a command in a temporary folder of its own, which it must leave as it found it:
#   scripts/in-temp-folder.sh COMMAND [ARGS...]
# The folder (pryx-tests.XXXXXX in TMPDIR, else /tmp) is the command's TMPDIR; children that
# a test starts as another user (when root runs it) pass through it (mode 711). Once the
# command has ended, what it left there is listed on standard error and the run fails (with
# status 1 when the command itself succeeded, else with the command's status). The folder
# goes whatever happened: when the command fails, and when the run is stopped by a signal
# (Ctrl+C, a closed terminal, a kill of its process group). scripts/test.sh runs the build and
# the tests so; the ctest test temp_folder holds it (scripts/check-temp-folder.sh).
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
folder=$(mktemp -d "${TMPDIR:-/tmp}/pryx-tests.XXXXXX") || exit 1
# The folder goes once, as the run ends, whatever ends it; a second signal meanwhile (Ctrl+C
# pressed again) does not cut that short. A stop signal ends the run with its status (as a
# shell says of a program the signal ended) once the command has ended: bash runs a trap when
# its command is done, whereas its own end on the signal would come at once, removing the
# folder under the command still at work in it.
trap 'trap "" HUP INT TERM; chmod -R u+rwX -- "$folder" 2>/dev/null; rm -rf -- "$folder"' EXIT
for signal in HUP INT TERM; do trap "exit $((128 + $(kill -l "$signal")))" "$signal"; done
chmod 711 "$folder"
status=0
TMPDIR="$folder" "$@" || status=$?
# Listed before the folder goes (the trap above), so that the list says what was left.
if [ -n "$(ls -A -- "$folder")" ]; then
  echo "The build or the tests left files in their temporary folder ($folder):" >&2
  ls -lA -- "$folder" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
