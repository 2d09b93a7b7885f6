#!/usr/bin/env bash
# Stops the server started by start-audio.sh.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
[ -f "$XDG_RUNTIME_DIR/pulse-keeper.pid" ] && kill "$(cat "$XDG_RUNTIME_DIR/pulse-keeper.pid")" 2>/dev/null
pulseaudio --kill 2>/dev/null || true
