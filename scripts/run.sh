#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the bundled sample data.
# The demo keeps its own profile and data under build/demo; the user's own profile
# and data folders are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the program, the sample data generator and the local server: the tests and
# benchmarks are built by scripts/test.sh.
./scripts/build.sh --target pryx pryx-sampledata pryx-publisher-server
DEMO="$PWD/build/demo"
mkdir -p "$DEMO/config" "$DEMO/data" "$DEMO/cache"
export XDG_CONFIG_HOME="$DEMO/config" XDG_DATA_HOME="$DEMO/data" XDG_CACHE_HOME="$DEMO/cache"
# The sample data is written again whenever the generator changed, keeping the demo
# portfolio the user worked on. The sample filters and ticker lists go to the demo user's
# own Filters and Lists folders.
GENERATOR=build/tools/sampledata/pryx-sampledata
scripts/demo-sample.sh "$DEMO" "$GENERATOR" || true

# The user's manual built with the program, in the demo's documents folder beside the
# sample newsletter.
DEMO_DOCS="$DEMO/data/Marrowby Publishing/Pryx/Docs"
mkdir -p "$DEMO_DOCS"
[ -f build/share/pryx/Docs/UserManual.pdf ] && cp -u build/share/pryx/Docs/UserManual.pdf "$DEMO_DOCS/"

# The bundled local publisher server: the demo logs on to it with the demo account of
# scripts/demo-accounts.txt (shown in the README), and nothing leaves this computer.
# Its address and the demo password reach the program through the demo's machine-wide
# settings (build/demo/etc), rewritten at every run.
SERVER=build/tools/server/pryx-publisher-server
SERVER_PID=""
if [ -x "$SERVER" ]; then
  # Update stamps equal to the demo data, once (scripts/demo-stamps.sh raises them).
  [ -d "$DEMO/publisher/2433" ] || scripts/demo-stamps.sh reset || true
  # The update archives the Online Update downloads, dated after the demo data.
  [ -f "$DEMO/publisher/2433/updates/demo/daily.zip" ] || scripts/demo-stamps.sh archives quiet || true
  # The server answers the chart's daily-price requests from the same sample market.
  SAMPLE_ARGS=(--sample-market)
  SAMPLE_DATE=$(cat "$DEMO/.sample-ready" 2>/dev/null || true)
  [ -n "$SAMPLE_DATE" ] && SAMPLE_ARGS+=(--sample-date "$SAMPLE_DATE")
  # Last prices set by hand ("TICKER PRICE" a line), read at every quote request: raise
  # one there and Update Prices Now or a chart's Update Now shows it.
  QUOTE_PRICES="$DEMO/quote-prices.txt"
  [ -f "$QUOTE_PRICES" ] || printf '# TICKER PRICE, one a line: the local server quotes these last prices.\n' >"$QUOTE_PRICES"
  SAMPLE_ARGS+=(--quote-prices "$QUOTE_PRICES")
  # It also serves the publication pages of the sample data (G&V pages from the web,
  # the C&Y and Q&L download pages).
  source scripts/demo-server.sh
  demo_server_start "$DEMO/server.log" "$SERVER" --accounts scripts/demo-accounts.txt --download-folder "$DEMO/publisher" \
    --publications "$DEMO/data/Marrowby Publishing/Pryx" \
    --signing-key tools/server/demo-signing-key.txt --smtp-port 0 "${SAMPLE_ARGS[@]}"
  trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
  if [ -n "$SERVER_URL" ]; then
    DEMO_PASSWORD=$(awk '$1 == "Demo" { print $2; exit }' scripts/demo-accounts.txt)
    mkdir -p "$DEMO/etc/Marrowby Publishing"
    # The program checks downloaded program packages with the public half of the demo
    # server's test key; the real publisher's key would be shipped the same way.
    # The publisher's home, welcome and store pages come from the same server, and the demo
    # has a subscriber of its own for the splash screen and the About box.
    printf '[Settings]\nPrimaryServer=%s\nSecondaryServer=%s\nDemoPassword=%s\nZipPrepend=%s/7/219/2433/\nPdfPrepend=%s/f/221/2433/15m/\nPDFurl=www.marrowby.example\nKwdPrepend=%s/f/222/2433/15m/\nUpdatePublicKey=%s\nHomePage=%s\nStoreHost=%s\nRegisteredOwner=Demo Subscriber\nRegisteredOrganization=Marrowby Demo Account\n' \
      "$SERVER_URL" "$SERVER_URL" "$DEMO_PASSWORD" "$SERVER_URL" "$SERVER_URL" "$SERVER_URL" "$(cat tools/server/demo-signing-key.pub)" \
      "$SERVER_URL" "$SERVER_URL" \
      >"$DEMO/etc/Marrowby Publishing/Marrowby Quillane for Windows.ini"
    export XDG_CONFIG_DIRS="$DEMO/etc"
  else
    echo "The local publisher server did not start (see $DEMO/server.log); log-on will fail, Work Offline still works." >&2
  fi
fi
# The web engine's sandbox does not run for root: as root the web windows go without it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -n "$SERVER_PID" ]; then
  build/app/pryx "$@"
else
  exec build/app/pryx "$@"
fi
