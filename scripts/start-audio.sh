#!/usr/bin/env bash
# Starts a private sound server with a null sink whose monitor is the default source ("loopmic"),
# so that what is played can be captured again on a machine without a sound card.
#   SOUND_SERVER=pulseaudio   PulseAudio (the default)
#   SOUND_SERVER=pipewire     PipeWire with wireplumber and its PulseAudio server, as most desktops run
# Without SOUND_SERVER it starts the kind that last ran in this XDG_RUNTIME_DIR and was not stopped
# by stop-audio.sh (a crash, see kill-audio.sh), else PulseAudio. The kind is kept in
# $XDG_RUNTIME_DIR/sound-server, the ids of its processes in sound-server.pids. Whatever server ran
# in this folder before is stopped first.
# Source it: the exported variables must reach the programs and tests that use the server.
# Safe to source from a script running under `set -euo pipefail`.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
audio_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${SOUND_SERVER:-}" ] && [ -f "$XDG_RUNTIME_DIR/sound-server" ]; then
  SOUND_SERVER=$(cat "$XDG_RUNTIME_DIR/sound-server")
fi
export SOUND_SERVER=${SOUND_SERVER:-pulseaudio}
case $SOUND_SERVER in
pulseaudio | pipewire) ;;
*)
  echo "start-audio: SOUND_SERVER must be pulseaudio or pipewire, not '$SOUND_SERVER'" >&2
  return 2 2>/dev/null || exit 2
  ;;
esac
# The servers and their clients write a cookie and state under $HOME; keep them out of the real home.
pulse_home=$XDG_RUNTIME_DIR/home
mkdir -p "$pulse_home"

"$audio_scripts/stop-audio.sh"
echo "$SOUND_SERVER" >"$XDG_RUNTIME_DIR/sound-server"

# start_detached NAME LOG COMMAND...: starts COMMAND detached from the caller (no job of its shell,
# no descriptor of its locks) with its output in LOG, and keeps its pid in $XDG_RUNTIME_DIR/NAME.pid.
start_detached() {
  local name=$1 log=$2
  shift 2
  (
    cd "$XDG_RUNTIME_DIR" || exit 1
    setsid "$@" </dev/null >>"$log" 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    echo $! >"$name.pid"
  )
}

# The same devices on either server: a mono null sink at 44100 Hz (a mono stream played into a
# two-channel sink comes back louder in a mono capture on PipeWire), and a mono source reading its
# monitor, which Qt lists (it hides monitors) and takes as the default input.
null_sink_args=(sink_name=nullsink rate=44100 channels=1 channel_map=mono sink_properties=device.description=NullSink)
remap_args=(master=nullsink.monitor source_name=loopmic rate=44100 channels=1 channel_map=mono
  source_properties=device.description=LoopMic)

# Each server logs beside its socket: several private servers run side by side.
if [ "$SOUND_SERVER" = pulseaudio ]; then
  pulse_log=$XDG_RUNTIME_DIR/pulseaudio.log
  if ! HOME=$pulse_home pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit=yes \
    --log-target=file:"$pulse_log" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
    --load="module-null-sink ${null_sink_args[*]}" \
    --load="module-remap-source ${remap_args[*]}"
  then
    echo "start-audio: PulseAudio did not start (see $pulse_log); real-audio tests will skip." >&2
  fi
  for _ in $(seq 50); do
    if pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
else
  # wireplumber's headless settings (no session bus: its D-Bus users stay off), in the private home.
  mkdir -p "$pulse_home/.config"
  cp -r "$audio_scripts/pipewire/wireplumber" "$pulse_home/.config/"
  pw_env=(env HOME="$pulse_home" XDG_CONFIG_HOME="$pulse_home/.config")
  start_detached pipewire pipewire.log "${pw_env[@]}" pipewire
  # The graph would run at 48 kHz and resample every 44100 Hz stream. This is also the wait for
  # pipewire to answer (a crashed one leaves its socket file behind).
  pinned=0
  for _ in $(seq 50); do
    if HOME=$pulse_home pw-metadata -n settings 0 clock.force-rate 44100 >/dev/null 2>&1; then pinned=1; break; fi
    sleep 0.1
  done
  [ "$pinned" = 1 ] || echo "start-audio: PipeWire did not start (see $XDG_RUNTIME_DIR/pipewire.log)" >&2
  start_detached wireplumber wireplumber.log "${pw_env[@]}" wireplumber
  start_detached pipewire-pulse pipewire-pulse.log "${pw_env[@]}" pipewire-pulse
  for _ in $(seq 50); do
    if pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  pactl load-module module-null-sink "${null_sink_args[@]}" >/dev/null 2>&1 || true
  pactl load-module module-remap-source "${remap_args[@]}" >/dev/null 2>&1 || true
fi
# The processes that make up the server, for kill-audio.sh and the tests to kill as a crash would.
if [ "$SOUND_SERVER" = pulseaudio ]; then
  cat "$XDG_RUNTIME_DIR/pulse/pid" >"$XDG_RUNTIME_DIR/sound-server.pids" 2>/dev/null || true
else
  cat "$XDG_RUNTIME_DIR"/{pipewire-pulse,wireplumber,pipewire}.pid | tr '\n' ' ' >"$XDG_RUNTIME_DIR/sound-server.pids"
fi
pactl set-default-sink nullsink 2>/dev/null || true
pactl set-default-source loopmic 2>/dev/null || true
# wireplumber takes the defaults over a moment later.
for _ in $(seq 50); do
  if pactl info 2>/dev/null | grep -q '^Default Source: loopmic'; then break; fi
  sleep 0.1
done

# Low-latency readers on the monitor and on loopmic. The one on the monitor keeps the idle null sink
# from rendering in 2 s blocks; it also sets the pace at which every recording client is sent its
# data (KEEPER_LATENCY_MSEC, default 20). The one on loopmic keeps it running: on PipeWire a new
# recorder of an idle loopmic is first handed the last sound it carried, long after it ended.
keepers=()
for source in nullsink.monitor loopmic; do
  start_detached "keeper-$source" /dev/null parec -d "$source" --latency-msec="${KEEPER_LATENCY_MSEC:-20}" --raw
  keepers+=("$(cat "$XDG_RUNTIME_DIR/keeper-$source.pid")")
  rm -f "$XDG_RUNTIME_DIR/keeper-$source.pid"
done
echo "${keepers[*]}" >"$XDG_RUNTIME_DIR/pulse-keeper.pid"
for _ in $(seq 60); do
  lat=$(pactl list sinks 2>/dev/null | awk '$1 == "Latency:" {print $2; exit}' || true)
  if [ "${lat:-9999999}" -lt $(( ${KEEPER_LATENCY_MSEC:-20} * 5000 )) ]; then break; fi
  sleep 0.1
done
pactl info 2>/dev/null | grep -E '^(Server Name|Default (Sink|Source))' || echo "start-audio: no sound server reachable" >&2
true
