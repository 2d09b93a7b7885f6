#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (ctest). Starts a private
# PulseAudio server with a null sink for the real-audio tests and uses Qt's offscreen platform,
# so it needs neither a sound card nor a display; then runs the real-audio tests a second time on
# PipeWire's PulseAudio server. Then the fuzz targets briefly, and the Debian package: made and
# tried (installed with dpkg -i only in CI, CI=true; elsewhere from an unpacked copy).
# scripts/quick-test.sh is the day-to-day form: the suite once, nothing else.
#   SANITIZE=1 scripts/test.sh   builds with AddressSanitizer and UndefinedBehaviorSanitizer.
#   SOUND_SERVER=pipewire        the whole suite on PipeWire, the second round on PulseAudio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-tests

extra=()
BUILD_DIR=${BUILD_DIR:-build}
if [ "${SANITIZE:-0}" = "1" ]; then
  extra+=(-DDTMF_SANITIZE=ON)
  BUILD_DIR=${BUILD_DIR}-asan
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
fi
BUILD_DIR=$BUILD_DIR scripts/build.sh -DDTMF_BUILD_TESTS=ON -DDTMF_BUILD_BENCH=ON "${extra[@]}"

first_server=${SOUND_SERVER:-pulseaudio}
second_server=pipewire
[ "$first_server" = pipewire ] && second_server=pulseaudio
unset SOUND_SERVER # the tests that restart the server bring back the kind that ran
# shellcheck source=start-audio.sh
SOUND_SERVER=$first_server . scripts/start-audio.sh
trap 'scripts/stop-audio.sh' EXIT
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j2
BUILD_DIR=$BUILD_DIR scripts/soak.sh 10 150 # the window through three sound-server restarts

# The tests that play and capture, once more on the other server (in place of the first).
# shellcheck source=start-audio.sh
SOUND_SERVER=$second_server . scripts/start-audio.sh
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -L audio

# The file readers' fuzz targets, briefly, on their seed corpus (a clang build of their own).
scripts/fuzz.sh 30

# The Debian package, installed on this machine and tried (not of a sanitizer build).
if [ "${SANITIZE:-0}" != "1" ]; then
  scripts/check-package.sh "$BUILD_DIR"
fi
