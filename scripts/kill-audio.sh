#!/usr/bin/env bash
# Takes the server of start-audio.sh away as a crash would (kill -9): PulseAudio, or all of PipeWire
# (pipewire, wireplumber and its PulseAudio server). Its keepers and the record of its kind stay, so
# that start-audio.sh, run next without SOUND_SERVER, brings back the same kind.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
read -r -a pids <"$XDG_RUNTIME_DIR/sound-server.pids" 2>/dev/null || true
[ ${#pids[@]} -gt 0 ] || { echo "kill-audio: no server of start-audio.sh in $XDG_RUNTIME_DIR" >&2; exit 1; }
status=0
kill -9 "${pids[@]}" || status=1
# A new server would take an unreaped zombie named in the pid file for itself and refuse to start.
rm -f "$XDG_RUNTIME_DIR/pulse/pid"
exit "$status"
