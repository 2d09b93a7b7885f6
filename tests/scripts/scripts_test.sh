#!/usr/bin/env bash
# The project's scripts as a user runs them, one case per call:
#   scripts_test.sh SOURCE_DIR BUILD_DIR CASE
# run_build_dir      run.sh starts the program it built into $BUILD_DIR
# audio_log          each private sound server logs into its own runtime folder
# sound_servers      either kind of server (SOUND_SERVER) comes with the same devices, comes back
#                    as the same kind after a crash, and is gone after stop-audio.sh
# screenshot         screenshot.sh on a sound server of its own ends, with a picture, and stops
#                    that server again
set -euo pipefail
src=$1 build=$2 case=$3
tmp=$(mktemp -d)
cleanup_steps=()
cleanup() {
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A private sound server in a fresh runtime folder, stopped again at the end.
fresh_runtime() {
  export XDG_RUNTIME_DIR=$tmp/xdg-$1
  unset PULSE_SERVER
  mkdir -p "$XDG_RUNTIME_DIR"
  cleanup_steps+=("XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR '$src/scripts/stop-audio.sh'")
}

case $case in
run_build_dir)
  # run.sh with stand-ins for the installer, the build and the program.
  mkdir -p "$tmp/tree/scripts"
  cp "$src/scripts/run.sh" "$tmp/tree/scripts/"
  printf '#!/bin/sh\n' >"$tmp/tree/scripts/install-deps.sh"
  printf '#!/bin/sh\necho "built into $BUILD_DIR"\n' >"$tmp/tree/scripts/build.sh"
  for dir in build other; do
    mkdir -p "$tmp/tree/$dir/app"
    printf '#!/bin/sh\necho "started %s $*"\n' "$dir" >"$tmp/tree/$dir/app/dtmfscope"
  done
  chmod +x "$tmp"/tree/scripts/*.sh "$tmp"/tree/*/app/dtmfscope
  out=$(BUILD_DIR=other "$tmp/tree/scripts/run.sh" --x)
  [ "$out" = $'built into other\nstarted other --x' ] || fail "BUILD_DIR=other gave: $out"
  out=$(env -u BUILD_DIR "$tmp/tree/scripts/run.sh")
  [ "$out" = $'built into build\nstarted build ' ] || fail "no BUILD_DIR gave: $out"
  ;;
audio_log)
  for name in one two; do
    fresh_runtime "$name"
    # shellcheck source=/dev/null
    (unset SOUND_SERVER; . "$src/scripts/start-audio.sh" >/dev/null) # the recorded kind
    [ -f "$XDG_RUNTIME_DIR/pulseaudio.log" ] ||
      fail "server $name wrote no log into its runtime folder"
    PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native pactl info >/dev/null || fail "server $name is not running"
  done
  ;;
sound_servers)
  # check_server KIND NAME WHEN: the server of KIND answers under NAME (a pattern) with the devices
  # the tests expect.
  check_server() {
    local kind=$1 name=$2 when=$3 info what device
    info=$(pactl info) || fail "$kind $when: no server answers"
    # shellcheck disable=SC2053 # the name is a pattern
    [[ $(sed -n 's/^Server Name: //p' <<<"$info") == $name ]] || fail "$kind $when: another server answers: $info"
    grep -q '^Default Source: loopmic$' <<<"$info" || fail "$kind $when: loopmic is not the default source"
    grep -q '^Default Sink: nullsink$' <<<"$info" || fail "$kind $when: nullsink is not the default sink"
    for what_device in "sinks nullsink" "sources nullsink.monitor" "sources loopmic"; do
      read -r what device <<<"$what_device"
      pactl list short "$what" | awk -v d="$device" '$2 == d' | grep -q '1ch 44100Hz' ||
        fail "$kind $when: $device is not mono at 44100 Hz: $(pactl list short "$what")"
    done
    [ "$(pactl list short source-outputs | wc -l)" -ge 2 ] || fail "$kind $when: the keepers do not record"
    if [ "$kind" = pipewire ]; then
      HOME=$XDG_RUNTIME_DIR/home pw-metadata -n settings | grep -q "key:'clock.force-rate' value:'44100'" ||
        fail "$kind $when: the graph's rate is not pinned to 44100 Hz"
    fi
  }
  for kind in pulseaudio pipewire; do
    case $kind in
    pulseaudio) name='pulseaudio' ;;
    pipewire) name='PulseAudio (on PipeWire *)' ;;
    esac
    fresh_runtime "$kind"
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    (SOUND_SERVER=$kind . "$src/scripts/start-audio.sh" >/dev/null)
    check_server "$kind" "$name" "at the start"

    "$src/scripts/kill-audio.sh" || fail "$kind: kill-audio.sh failed"
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 || break; sleep 0.1; done
    ! pactl info >/dev/null 2>&1 || fail "$kind: the server still answers after kill-audio.sh"
    (unset SOUND_SERVER; . "$src/scripts/start-audio.sh" >/dev/null) # the recorded kind
    check_server "$kind" "$name" "after a crash"

    "$src/scripts/stop-audio.sh"
    ! pactl info >/dev/null 2>&1 || fail "$kind: the server still answers after stop-audio.sh"
    [ ! -e "$XDG_RUNTIME_DIR/sound-server" ] || fail "$kind: stop-audio.sh left the record of the kind"
  done
  ;;
screenshot)
  fresh_runtime shot
  rc=0
  BUILD_DIR=$build timeout 120 "$src/scripts/screenshot.sh" "$tmp/shot.png" >"$tmp/out.txt" 2>&1 || rc=$?
  cat "$tmp/out.txt"
  [ "$rc" -ne 124 ] || fail "screenshot.sh did not end within 120 s"
  [ "$rc" -eq 0 ] || fail "screenshot.sh exited $rc"
  [ "$(identify -format '%wx%h' "$tmp/shot.png")" = 1024x768 ] || fail "no 1024x768 picture"
  grep -q "window title:" "$tmp/out.txt" || fail "no window title printed"
  if PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native pactl info >/dev/null 2>&1; then
    fail "the sound server screenshot.sh started is still running"
  fi
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "PASS: $case"
