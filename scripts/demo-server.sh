# Starts the demo's publisher server; sourced by scripts/run.sh.
#
#   demo_server_start LOG PROGRAM [ARGS...]
#
# Runs PROGRAM ARGS in the background with its output to LOG and waits until it says where
# it listens ("Listening on URL") or ends. Sets SERVER_PID, and SERVER_URL (empty when the
# server ended or said nothing within a minute). An earlier run's LOG is removed before the
# server starts, so its "Listening on" line, with an old port, is never read for the new one.
demo_server_start() {
  local log="$1"
  shift
  rm -f -- "$log"
  "$@" >"$log" 2>&1 &
  SERVER_PID=$!
  SERVER_URL=""
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    SERVER_URL=$(sed -n 's/^Listening on //p' "$log" 2>/dev/null | head -n 1) || SERVER_URL=""
    [ -n "$SERVER_URL" ] && return 0
    kill -0 "$SERVER_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  return 0
}
