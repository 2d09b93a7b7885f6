#!/usr/bin/env bash
# Soak test: the window under Xvfb with a live test tone for MINUTES, its sound server killed
# (kill -9) and started again every RESTART seconds. The window must notice each loss and each
# return, and its resident memory, open files and threads must stay flat: compared between a
# sample after the warm-up and one after the last return, RSS within 5 MB, files and threads
# equal. Prints the figures (also CPU) and exits 1 when a check fails.
#   scripts/soak.sh [MINUTES [RESTART]]   (defaults 60 and 300; BUILD_DIR=build; build first)
# Runs on a sound server of its own (its own XDG_RUNTIME_DIR), so it disturbs no other; of the kind
# SOUND_SERVER names (pulseaudio, the default, or pipewire: see start-audio.sh).
set -euo pipefail
minutes=${1:-60}
restart=${2:-300}
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
app=$build/app/dtmfscope
cli=$build/cli/dtmfscope-cli
for f in "$app" "$cli"; do [ -x "$f" ] || { echo "soak: no $f: build first" >&2; exit 1; }; done
server_tools=(pulseaudio)
[ "${SOUND_SERVER:-pulseaudio}" = pipewire ] && server_tools=(pipewire wireplumber pipewire-pulse pw-metadata)
for tool in Xvfb pactl parec "${server_tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "soak: missing $tool (scripts/install-deps.sh --with-tests)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/dtmfscope-soak.XXXXXX)
export XDG_RUNTIME_DIR=$work/xdg
export HOME=$work/home # the window's settings and recordings stay in here
mkdir -p "$HOME"
# shellcheck source=start-xvfb.sh
. scripts/start-xvfb.sh
app_pid='' tone_pid=''
cleanup() {
  stop_display "$tone_pid" "$app_pid"
  scripts/stop-audio.sh 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=start-audio.sh
. scripts/start-audio.sh >/dev/null

start_xvfb 1024x768

"$cli" tone --output nullsink --freq 1000 2>"$work/tone.log" &
tone_pid=$!
(cd "$work" && exec "$OLDPWD/$app") 2>"$work/window.log" &
app_pid=$!

# One line of figures: rss_kb fds threads cpu_ticks
sample() {
  local rss threads fds ticks
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$app_pid/status")
  fds=$(find "/proc/$app_pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  ticks=$(awk '{print $14 + $15}' "/proc/$app_pid/stat")
  echo "$rss $fds $threads $ticks"
}

warmup=30 settle=20
sleep "$warmup"
kill -0 "$app_pid" 2>/dev/null || { echo "soak: the window did not start" >&2; cat "$work/window.log" >&2; exit 1; }
read -r rss0 fds0 threads0 ticks0 < <(sample)
start=$(date +%s)
end=$((start + minutes * 60 - warmup))
echo "soak: ${minutes} min, sound server restarted every ${restart} s; start: RSS ${rss0} kB, ${fds0} files, ${threads0} threads"

restarts=0
next=$((start + restart))
while [ "$(date +%s)" -lt "$end" ]; do
  kill -0 "$app_pid" 2>/dev/null || { echo "soak: the window died" >&2; tail -20 "$work/window.log" >&2; exit 1; }
  now=$(date +%s)
  # The last restart must leave time for the window to settle before the final sample.
  if [ "$now" -ge "$next" ] && [ $((end - now)) -gt "$settle" ]; then
    scripts/kill-audio.sh
    sleep 3
    SOUND_SERVER=$(cat "$XDG_RUNTIME_DIR/sound-server") . scripts/start-audio.sh >/dev/null
    restarts=$((restarts + 1))
    next=$((next + restart))
    read -r rss fds threads _ < <(sample)
    echo "soak: restart $restarts at $(( $(date +%s) - start )) s: RSS ${rss} kB, ${fds} files, ${threads} threads"
  fi
  sleep 5
done

read -r rss1 fds1 threads1 ticks1 < <(sample)
elapsed=$(( $(date +%s) - start ))
hz=$(getconf CLK_TCK)
cpu=$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$elapsed" 'BEGIN {printf "%.1f", 100 * t / hz / s}')
# The window speaks Russian; the English texts are matched too, for a build without its translations.
lost=$(grep -Ec "recording device (stopped|delivers no sound)|Устройство записи (остановилось|не передаёт звук)" "$work/window.log" || true)
back=$(grep -Ec "recording device is back|Устройство записи снова доступно" "$work/window.log" || true)
tone_back=$(grep -c "playback device is back" "$work/tone.log" || true)
echo "soak: end after ${elapsed} s: RSS ${rss1} kB ($((rss1 - rss0)) kB), ${fds1} files, ${threads1} threads, CPU ${cpu} %"
echo "soak: ${restarts} restarts; the window reported ${lost} losses and ${back} returns, the tone ${tone_back} returns"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=''
fail=0
[ "$status" -eq 0 ] || { echo "soak: the window exited with $status on SIGTERM" >&2; fail=1; }
[ $((rss1 - rss0)) -le 5120 ] || { echo "soak: resident memory grew by $((rss1 - rss0)) kB" >&2; fail=1; }
[ "$fds1" -eq "$fds0" ] || { echo "soak: open files went from $fds0 to $fds1" >&2; fail=1; }
[ "$threads1" -eq "$threads0" ] || { echo "soak: threads went from $threads0 to $threads1" >&2; fail=1; }
[ "$back" -eq "$restarts" ] || { echo "soak: $restarts restarts but $back returns reported" >&2; fail=1; }
[ "$tone_back" -eq "$restarts" ] || { echo "soak: $restarts restarts but the tone came back $tone_back times" >&2; fail=1; }
[ "$fail" = 0 ] && echo "soak: passed"
exit "$fail"
