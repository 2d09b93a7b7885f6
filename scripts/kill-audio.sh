#!/usr/bin/env bash
# Takes the server of start-audio.sh away as a crash would (kill -9): PulseAudio, or all of PipeWire
# (pipewire, wireplumber and its PulseAudio server). Its keepers and the record of its kind stay, so
# that start-audio.sh, run next without SOUND_SERVER, brings back the same kind.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
run=$XDG_RUNTIME_DIR
pids=()
if [ "$(cat "$run/sound-server" 2>/dev/null)" = pipewire ]; then
  for name in pipewire-pulse wireplumber pipewire; do
    [ -f "$run/$name.pid" ] && pids+=("$(cat "$run/$name.pid")")
  done
elif [ -f "$run/pulse/pid" ]; then
  pids+=("$(cat "$run/pulse/pid")")
fi
[ ${#pids[@]} -gt 0 ] || { echo "kill-audio: no server of start-audio.sh in $run" >&2; exit 1; }
status=0
for pid in "${pids[@]}"; do kill -9 "$pid" || status=1; done
# A new server would take an unreaped zombie named in the pid file for itself and refuse to start.
rm -f "$run/pulse/pid"
exit "$status"
