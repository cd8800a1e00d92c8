#!/usr/bin/env bash
# The update stamps the demo's local publisher server offers (build/demo/publisher).
#
#   scripts/demo-stamps.sh reset            stamps equal to the demo data: "Updated thru ..."
#   scripts/demo-stamps.sh raise weekly     a newer weekly update ("Weekly Update Available")
#   scripts/demo-stamps.sh raise daily      a newer daily update ("Daily Update Available")
#   scripts/demo-stamps.sh raise monthly    a newer monthly update (no message of its own)
#   scripts/demo-stamps.sh raise program    a newer program build: offered when the program closes
#   scripts/demo-stamps.sh archives         the update archives, dated a few days after the demo
#                                           data, and the data stamps raised to their date
#   scripts/demo-stamps.sh archives quiet   the same archives, stamps left alone (Refresh fetches them)
#
# The server reads the files at every request, so a running demo sees the change at its
# next update check (within two minutes while online).
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO="${PRYX_DEMO_DIR:-$PWD/build/demo}"
PUBLISHER="$DEMO/publisher/2433"
CONTROL="$DEMO/data/Marrowby Publishing/Pryx/control_2.kwc"
EDITIONS=(demo standard condens extended)

write_stamp() {  # seconds file
  local t=$1 f=$2
  mkdir -p "$(dirname "$f")"
  # shellcheck disable=SC2059
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((t & 255)) $(((t >> 8) & 255)) $(((t >> 16) & 255)) $(((t >> 24) & 255)))" >"$f"
}

control_value() {  # byte offset in control_2.kwc
  od -An -t d4 --endian=little -j "$1" -N 4 "$CONTROL" | tr -d ' '
}

data_stamps() {  # kind seconds
  for e in "${EDITIONS[@]}"; do write_stamp "$2" "$PUBLISHER/updates/$e/$1.kwc"; done
}

case "${1:-}" in
  reset)
    [ -f "$CONTROL" ] || { echo "No demo data yet: run scripts/run.sh once." >&2; exit 1; }
    # control_2.kwc: program, intraday, last daily, last weekly, last monthly.
    write_stamp "$(control_value 0)" "$PUBLISHER/install/latest/update.kwc"
    data_stamps daily "$(control_value 8)"
    data_stamps weekly "$(control_value 12)"
    data_stamps monthly "$(control_value 16)"
    # A stand-in program package; the server signs it with its test key.
    printf 'Marrowby Tallyvane demo program package\n' >"$PUBLISHER/install/latest/update.exe"
    ;;
  raise)
    now=$(date +%s)
    case "${2:-}" in
      weekly|daily|monthly) data_stamps "$2" "$now" ;;
      program) write_stamp "$now" "$PUBLISHER/install/latest/update.kwc" ;;
      *) echo "usage: $0 raise weekly|daily|monthly|program" >&2; exit 2 ;;
    esac
    ;;
  archives)
    [ -f "$CONTROL" ] || { echo "No demo data yet: run scripts/run.sh once." >&2; exit 1; }
    GENERATOR=build/tools/sampledata/pryx-sampledata
    [ -x "$GENERATOR" ] || { echo "Build pryx-sampledata first (scripts/build.sh)." >&2; exit 1; }
    # A later as-of date than the demo data: its daily stamp plus four days.
    later=$(date -u -d "@$(( $(control_value 8) + 4 * 86400 ))" +%F)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    "$GENERATOR" --out "$work/data" --user "$work/user" --date "$later" --update-archives "$work/zip" >/dev/null
    for e in "${EDITIONS[@]}"; do
      mkdir -p "$PUBLISHER/updates/$e"
      cp "$work/zip/"*.zip "$PUBLISHER/updates/$e/"
    done
    if [ "${2:-}" != quiet ]; then
      ctl="$work/data/control_2.kwc"
      # The program takes a stamp more than a day ahead of its clock for a damaged one:
      # stamps of as-of dates still to come stay just within that day.
      latest=$(( $(date +%s) + 86000 ))
      for kind in daily:8 weekly:12 monthly:16; do
        t=$(od -An -t d4 --endian=little -j "${kind#*:}" -N 4 "$ctl" | tr -d ' ')
        [ "$t" -gt "$latest" ] && t=$latest
        data_stamps "${kind%%:*}" "$t"
      done
    fi
    echo "Update archives as of $later in $PUBLISHER/updates"
    ;;
  *)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
