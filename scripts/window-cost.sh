#!/usr/bin/env bash
# What the running window costs: starts the program on a virtual X server at its default size,
# with a private sound server's null sink as its recording device, and prints its CPU time (percent
# of one core) and resident memory over SECONDS, first while listening to silence, then while a DTMF
# key (5: 770 + 1336 Hz) sounds without a break.
#   scripts/window-cost.sh [SECONDS (default 30)]     (BUILD_DIR=build by default; build first)
# MODE=spectrogram measures the window in its spectrogram mode (clicked in the mode row first);
# by default it stays in the spectrum mode it starts in.
# SOUND_SERVER=pipewire measures it on PipeWire (see start-audio.sh; PulseAudio by default).
# SECONDS is rounded up to whole 5-second slices.
set -euo pipefail
seconds=${1:-30}
cd "$(dirname "$0")/.."
app=${BUILD_DIR:-build}/app/dtmfscope
[ -x "$app" ] || { echo "no $app: build first (scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb xdotool sox paplay pactl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --with-tests)" >&2; exit 1; }
done

# A sound server of its own, so that nothing else plays into the sink meanwhile.
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d /tmp/window-cost.XXXXXX)
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
# The server sends a recording client its data at the pace of the shortest latency that any client
# asked for. The window asks for 100 ms, as a microphone alone would give it; the tests' default of
# 20 ms would wake every client five times as often as a real bench does.
export KEEPER_LATENCY_MSEC=100
# shellcheck source=start-audio.sh
. scripts/start-audio.sh >/dev/null

# shellcheck source=start-xvfb.sh
. scripts/start-xvfb.sh
app_pid='' tone_pid=''
cleanup() {
  stop_display "$tone_pid" "$app_pid"
  scripts/stop-audio.sh
  rm -rf "$XDG_RUNTIME_DIR"
  return 0
}
trap cleanup EXIT

start_xvfb 1280x800

QT_QPA_PLATFORM=xcb "$app" 2>/dev/null &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Декодер-кодер DTMF" | head -1)
sleep 3 # settle: fonts, the first blocks, the navigator
case ${MODE:-spectrum} in
  spectrum) ;;
  spectrogram)
    # The button under the mode row's first: 250 pixels of panel at the right, 5 in, 23 down.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH - 250 + 20)) 31 click 1
    sleep 2 ;;
  *) echo "unknown MODE ${MODE} (spectrum, spectrogram)" >&2; exit 2 ;;
esac
echo "mode: ${MODE:-spectrum}"

ticks=$(getconf CLK_TCK)
cpu_time() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
rss_mb() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$app_pid/status"; }
# The mean over the whole time, and the median of its 5-second slices: on a virtual machine the
# host's own load now and then makes every system call dearer for a few seconds, which moves the
# mean by a whole percent from one run to the next; the median shows the program's own cost.
measure() {
  local label=$1 slices=$(( (seconds + 4) / 5 )) t0 start end i
  local -a marks=()
  t0=$(cpu_time)
  start=$(date +%s.%N)
  for ((i = 0; i < slices; i++)); do
    sleep 5
    marks+=("$(cpu_time)")
  done
  end=$(date +%s.%N)
  local total=$(( ${marks[-1]} - t0 )) median
  median=$(printf '%s\n' "$t0" "${marks[@]}" | awk 'NR > 1 { print $1 - last } { last = $1 }' | sort -n |
    awk '{ d[++n] = $1 } END { print n % 2 ? d[(n + 1) / 2] : (d[n / 2] + d[n / 2 + 1]) / 2 }')
  awk -v l="$label" -v t="$total" -v m="$median" -v s="$start" -v e="$end" -v hz="$ticks" -v rss="$(rss_mb)" \
    'BEGIN { printf "%-22s %5.2f %% of one core over %.0f s (median of 5 s slices %5.2f %%), resident %s MB\n",
             l, 100 * t / hz / (e - s), e - s, 100 * m / hz / 5, rss }'
}

measure "listening to silence:"
# The key for longer than the measurement. A phone held to a microphone adds no playback stream:
# the microphone delivers at the pace the program asks for, 100 ms. Here the null sink's monitor
# delivers at the pace of the player, and the sink runs at about a third of the latency the player
# asks for (the rest is the player's buffer): 300 ms give 100 ms pieces, 100 ms would give 30 ms
# pieces and wake every client of the server three times as often as a microphone does.
sox -n -r 44100 -c 1 -t wav - synth $((seconds + 10)) sin 770 sin 1336 remix - gain -3 2>/dev/null |
  paplay --latency-msec=300 -d nullsink &
tone_pid=$!
sleep 1
measure "with a key sounding:"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
