#!/usr/bin/env bash
# Writes the demo's sample data again when the generator changed since it last did.
#   demo-sample.sh DEMO GENERATOR
# The demo portfolio the user worked on (port2.ini and its quote cache, which holds the
# holdings' alert settings) is kept: only a portfolio still as generated is written anew.
# With both files deleted, the sample portfolio is put back at every start.
set -euo pipefail
DEMO=$1 GENERATOR=$2
DATA="$DEMO/data/Marrowby Publishing/Pryx"
READY="$DEMO/.sample-ready"
# Copies of the portfolio files as last generated, to tell the user's own from them.
GENERATED="$DEMO/.sample-portfolio"
PORTFOLIO=(port2.ini cache2.kwp)
# Both portfolio files deleted: the sample portfolio comes back as it was last generated.
if [ ! -e "$DATA/port2.ini" ] && [ ! -e "$DATA/cache2.kwp" ] && [ -f "$GENERATED/port2.ini" ]; then
  for f in "${PORTFOLIO[@]}"; do
    if [ -f "$GENERATED/$f" ]; then cp "$GENERATED/$f" "$DATA/"; fi
  done
fi
[ -x "$GENERATOR" ] && [ ! "$READY" -nt "$GENERATOR" ] || exit 0

KEEP=$(mktemp -d)
trap 'rm -rf "$KEEP"' EXIT
if [ -f "$DATA/port2.ini" ]; then
  changed=0
  for f in "${PORTFOLIO[@]}"; do
    # Unknown (a demo made before the copies were kept) counts as the user's.
    if [ -f "$DATA/$f" ] && ! cmp -s "$DATA/$f" "$GENERATED/$f"; then changed=1; fi
  done
  if [ "$changed" = 1 ]; then
    for f in "${PORTFOLIO[@]}"; do
      if [ -f "$DATA/$f" ]; then cp "$DATA/$f" "$KEEP/"; fi
    done
  fi
fi

SAMPLE_DATE=$(date +%F)
written=1
"$GENERATOR" --out "$DATA" --user "$DEMO/config/Marrowby Publishing/Pryx" --date "$SAMPLE_DATE" \
  --publication-pages || written=0
if [ "$written" = 1 ]; then
  mkdir -p "$GENERATED"
  for f in "${PORTFOLIO[@]}"; do
    if [ -f "$DATA/$f" ]; then cp "$DATA/$f" "$GENERATED/"; fi
  done
fi
# Also after a failed run, which may have written some of the files.
for f in "$KEEP"/*; do
  if [ -f "$f" ]; then cp "$f" "$DATA/"; fi
done
[ "$written" = 1 ] || { echo "The sample data could not be written again." >&2; exit 1; }
echo "$SAMPLE_DATE" >"$READY"
