#!/usr/bin/env bash
# Starts a private PulseAudio server with a null sink whose monitor is the default source
# ("loopmic"), so that what is played can be captured again on a machine without a sound card.
# Source it: the exported variables must reach the programs and tests that use the server.
# Safe to source from a script running under `set -euo pipefail`.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
# The server and its clients write a cookie under $HOME/.config/pulse; keep it out of the real home.
pulse_home=$XDG_RUNTIME_DIR/home
mkdir -p "$pulse_home"

if [ -f "$XDG_RUNTIME_DIR/pulse-keeper.pid" ]; then
  kill "$(cat "$XDG_RUNTIME_DIR/pulse-keeper.pid")" 2>/dev/null || true
  rm -f "$XDG_RUNTIME_DIR/pulse-keeper.pid"
fi
if HOME=$pulse_home pulseaudio --check 2>/dev/null; then
  HOME=$pulse_home pulseaudio --kill 2>/dev/null || true
  sleep 0.5
fi

# Each server logs beside its socket: several private servers run side by side.
pulse_log=$XDG_RUNTIME_DIR/pulseaudio.log
if ! HOME=$pulse_home pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit=yes \
  --log-target=file:"$pulse_log" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
  --load="module-null-sink sink_name=nullsink rate=44100 sink_properties=device.description=NullSink" \
  --load="module-remap-source master=nullsink.monitor source_name=loopmic source_properties=device.description=LoopMic"
then
  echo "start-audio: PulseAudio did not start (see $pulse_log); real-audio tests will skip." >&2
fi
for _ in $(seq 50); do
  if pactl info >/dev/null 2>&1; then break; fi
  sleep 0.1
done
pactl set-default-sink nullsink 2>/dev/null || true
pactl set-default-source loopmic 2>/dev/null || true
# A low-latency reader on the monitor keeps the idle null sink from rendering in 2 s blocks; it also
# sets the pace at which every recording client is sent its data (KEEPER_LATENCY_MSEC, default 20).
# Its descriptors are closed so that it holds no lock of whoever started it.
parec -d nullsink.monitor --latency-msec="${KEEPER_LATENCY_MSEC:-20}" --raw >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
echo $! > "$XDG_RUNTIME_DIR/pulse-keeper.pid"
for _ in $(seq 60); do
  lat=$(pactl list sinks 2>/dev/null | awk '$1 == "Latency:" {print $2; exit}' || true)
  if [ "${lat:-9999999}" -lt $(( ${KEEPER_LATENCY_MSEC:-20} * 5000 )) ]; then break; fi
  sleep 0.1
done
pactl info 2>/dev/null | grep -E '^Default (Sink|Source)' || echo "start-audio: no sound server reachable" >&2
true
