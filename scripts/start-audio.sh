#!/usr/bin/env bash
# Starts a private PulseAudio server with a null sink whose monitor is the default source
# ("loopmic"), so that what is played can be captured again on a machine without a sound card.
# Source it: the exported variables must reach the programs and tests that use the server.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
export HOME_FOR_PULSE=${HOME_FOR_PULSE:-$XDG_RUNTIME_DIR/home}
mkdir -p "$HOME_FOR_PULSE"

if pulseaudio --check 2>/dev/null; then
  pulseaudio --kill 2>/dev/null
  sleep 0.5
fi
[ -f "$XDG_RUNTIME_DIR/pulse-keeper.pid" ] && kill "$(cat "$XDG_RUNTIME_DIR/pulse-keeper.pid")" 2>/dev/null

HOME=$HOME_FOR_PULSE pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit=yes \
  --log-target=file:/tmp/pulseaudio.log \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
  --load="module-null-sink sink_name=nullsink rate=44100 sink_properties=device.description=NullSink" \
  --load="module-remap-source master=nullsink.monitor source_name=loopmic source_properties=device.description=LoopMic"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink nullsink
pactl set-default-source loopmic
# A low-latency reader on the monitor keeps the idle null sink from rendering in 2 s blocks.
parec -d nullsink.monitor --latency-msec=20 --raw >/dev/null 2>&1 &
echo $! > "$XDG_RUNTIME_DIR/pulse-keeper.pid"
for _ in $(seq 60); do
  lat=$(pactl list sinks | awk '$1 == "Latency:" {print $2; exit}')
  [ "${lat:-9999999}" -lt 100000 ] && break
  sleep 0.1
done
pactl info | grep -E '^Default (Sink|Source)'
