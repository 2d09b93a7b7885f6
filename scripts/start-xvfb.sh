#!/usr/bin/env bash
# start_xvfb [WIDTHxHEIGHT]: starts a virtual X server on a free display, which the server reports
# itself, and exports DISPLAY; its process id is left in xvfb_pid for the caller to stop.
# Source it: scripts/start-xvfb.sh defines the function and starts nothing.
start_xvfb() {
  local fifo number
  fifo=$(mktemp -u) && mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=:$number
}

# stop_display [PID...]: ends the given programs that ran on the server (only these: a bare `wait`
# would also wait for the sound server's keeper, which start-audio.sh leaves running in the shell),
# then the server itself, so that none of them reports a broken connection.
stop_display() {
  local pid
  for pid in "$@"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do [ -z "$pid" ] || wait "$pid" 2>/dev/null || true; done
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=''
  fi
  return 0
}
