#!/usr/bin/env bash
# What loading a long sound file costs the running window: starts the program on a virtual X
# server, loads FILE through "load signal" in the oscillogram mode (the file dialog driven with
# xdotool) and prints, from the moment the file was confirmed,
#   - when the load ended (resident memory stopped growing) and the resident memory then,
#   - when the key timeline was complete (the status bar's count of the file's keys, which the
#     program also writes to standard error), and the highest resident memory.
#   scripts/window-file-load.sh [FILE]     (BUILD_DIR=build by default; build first)
# Without FILE it makes one hour of 44.1 kHz 16-bit mono sound: white noise at -26 dBFS with the
# keys 159#ABCD at its start, middle and end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
app=$build/app/dtmfscope
cli=$build/cli/dtmfscope-cli
[ -x "$app" ] && [ -x "$cli" ] || { echo "no $app or $cli: build first (scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb xdotool sox; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --with-tests)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/window-file-load.XXXXXX)
export XDG_RUNTIME_DIR=$work/xdg
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
# shellcheck source=start-audio.sh
. scripts/start-audio.sh >/dev/null
# shellcheck source=start-xvfb.sh
. scripts/start-xvfb.sh
app_pid='' sampler_pid=''
cleanup() {
  [ -z "$sampler_pid" ] || kill "$sampler_pid" 2>/dev/null || true
  stop_display "$app_pid"
  scripts/stop-audio.sh
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

file=${1:-}
if [ -z "$file" ]; then
  echo "making one hour of sound with keys..." >&2
  "$cli" send 159#ABCD -o "$work/keys8.wav" >/dev/null
  sox "$work/keys8.wav" -r 44100 -b 16 -c 1 "$work/keys.wav"
  sox -n -r 44100 -b 16 -c 1 "$work/noise.wav" synth 1798 whitenoise vol 0.05
  sox "$work/keys.wav" "$work/noise.wav" "$work/keys.wav" "$work/noise.wav" "$work/keys.wav" "$work/hour.wav"
  rm -f "$work/noise.wav"
  file=$work/hour.wav
fi
file=$(realpath "$file")
cat "$file" >/dev/null # from the page cache, as a file looked at twice is

start_xvfb 1280x800
QT_QPA_PLATFORM=xcb "$app" 2>"$work/stderr" &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Декодер-кодер DTMF" | head -1)
sleep 2
# The controls at their design places in the window: the oscillogram's mode button and the
# "load signal" box.
xdotool mousemove --window "$window" 522 13 click 1
sleep 0.5
xdotool mousemove --window "$window" 552 229 click 1
sleep 1.5
xdotool type --delay 5 "$file"
xdotool key Escape # the name completer's pop-up, not the dialog
sleep 0.3

now() { date +%s.%N; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$app_pid/status"; }
(while kill -0 "$app_pid" 2>/dev/null; do echo "$(now) $(rss_kb)"; sleep 0.02; done) >"$work/rss" &
sampler_pid=$!
t0=$(now)
xdotool key Return
for ((i = 0; i < 600; i++)); do
  if grep -q "Клавиш в файле\|Клавиши файла не найдены" "$work/stderr"; then
    keys_done=$(now)
    break
  fi
  sleep 0.02
done
sleep 1
kill "$sampler_pid" 2>/dev/null || true
sampler_pid=''
[ -n "${keys_done:-}" ] || { echo "the key timeline did not end within 12 s" >&2; cat "$work/stderr" >&2; exit 1; }

# The load ends where the memory stops growing: the last sample that is more than 2 MB above
# every one before it.
awk -v t0="$t0" -v done="$keys_done" '
  { t = $1 - t0; r = $2 / 1024; if (r > top + 2) { top = r; loaded = t } if (r > peak) peak = r }
  END {
    printf "load ended after %.2f s, resident memory %.0f MB\n", loaded, top
    printf "key timeline complete after %.2f s (%.2f s after the load)\n", done - t0, done - t0 - loaded
    printf "highest resident memory %.0f MB\n", peak
  }' "$work/rss"
grep "Клавиш в файле\|Клавиши файла не найдены" "$work/stderr" | head -1
