#!/usr/bin/env bash
# Stops the server started by start-audio.sh (same XDG_RUNTIME_DIR), of either kind, with its
# keepers, and waits until it is gone: the next server may take the socket at once.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
run=$XDG_RUNTIME_DIR

# Running, and not a zombie left for its parent to reap.
alive() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ] && [ -e "/proc/$1" ]; }

pids=()
for file in "$run/pulse-keeper.pid" "$run/pipewire-pulse.pid" "$run/wireplumber.pid" "$run/pipewire.pid"; do
  if [ -f "$file" ]; then
    read -r -a more <"$file" || true
    pids+=("${more[@]}")
    rm -f "$file"
  fi
done
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
for _ in $(seq 30); do
  left=0
  for pid in "${pids[@]}"; do if alive "$pid"; then left=1; fi; done
  [ "$left" = 0 ] && break
  sleep 0.1
done
for pid in "${pids[@]}"; do if alive "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi; done

if HOME=$run/home pulseaudio --check 2>/dev/null; then
  HOME=$run/home pulseaudio --kill 2>/dev/null || true
  for _ in $(seq 30); do
    HOME=$run/home pulseaudio --check 2>/dev/null || break
    sleep 0.1
  done
fi
rm -f "$run/sound-server" "$run/sound-server.pids"
true
