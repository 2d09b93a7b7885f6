#!/usr/bin/env bash
# Stops the server started by start-audio.sh (same XDG_RUNTIME_DIR).
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
if [ -f "$XDG_RUNTIME_DIR/pulse-keeper.pid" ]; then
  kill "$(cat "$XDG_RUNTIME_DIR/pulse-keeper.pid")" 2>/dev/null || true
  rm -f "$XDG_RUNTIME_DIR/pulse-keeper.pid"
fi
HOME=$XDG_RUNTIME_DIR/home pulseaudio --kill 2>/dev/null || true
