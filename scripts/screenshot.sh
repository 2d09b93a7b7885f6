#!/usr/bin/env bash
# Shows the program on a virtual X server with a live DTMF tone (key 5: 770 + 1336 Hz) played into
# the PulseAudio null sink, whose monitor is the default recording source, and saves a screenshot
# of the whole screen.
#   scripts/screenshot.sh OUT.png          (BUILD_DIR=build by default; build first)
# Uses the running PulseAudio server if there is one, else starts the private one of
# start-audio.sh and stops it again at the end. Prints the window title, which the screenshot
# cannot show (there is no window manager, so no title bar).
set -euo pipefail
out=${1:?usage: scripts/screenshot.sh OUT.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac
cd "$(dirname "$0")/.."
app=${BUILD_DIR:-build}/app/dtmfscope
[ -x "$app" ] || { echo "no $app: build first (scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb xdotool import sox paplay pactl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --with-tests)" >&2; exit 1; }
done

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/xdg-runtime-$(id -u)}
export PULSE_SERVER=${PULSE_SERVER:-unix:$XDG_RUNTIME_DIR/pulse/native}
own_audio=0
if ! pactl info >/dev/null 2>&1; then
  # shellcheck source=start-audio.sh
  . scripts/start-audio.sh >/dev/null
  own_audio=1
fi

# shellcheck source=start-xvfb.sh
. scripts/start-xvfb.sh
app_pid='' tone_pid=''
cleanup() {
  stop_display "$tone_pid" "$app_pid"
  if [ "$own_audio" = 1 ]; then scripts/stop-audio.sh; fi
  return 0
}
trap cleanup EXIT

start_xvfb 1024x768

# On the X server above, whatever platform the caller's environment names.
QT_QPA_PLATFORM=xcb "$app" &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "Декодер-кодер DTMF" | head -1)
[ -n "$wid" ] || { echo "the window did not appear" >&2; exit 1; }

# Two seconds of the key into the sink, then the picture while it still sounds.
sox -n -r 44100 -c 2 -t wav - synth 4 sin 770 sin 1336 remix - gain -3 2>/dev/null | paplay -d nullsink &
tone_pid=$!
sleep 2
import -window root "$out"
echo "window title: $(xdotool getwindowname "$wid")"
echo "screenshot: $out"
