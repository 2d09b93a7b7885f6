#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (ctest). Starts a private
# PulseAudio server with a null sink for the real-audio tests and uses Qt's offscreen platform,
# so it needs neither a sound card nor a display. Then the fuzz targets briefly, and the Debian
# package: made, installed with dpkg -i on this machine, and tried.
#   SANITIZE=1 scripts/test.sh   builds with AddressSanitizer and UndefinedBehaviorSanitizer.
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

# shellcheck source=start-audio.sh
. scripts/start-audio.sh
trap 'scripts/stop-audio.sh' EXIT
export QT_QPA_PLATFORM=offscreen

ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j2
BUILD_DIR=$BUILD_DIR scripts/soak.sh 10 150 # the window through three sound-server restarts

# The file readers' fuzz targets, briefly, on their seed corpus (a clang build of their own).
scripts/fuzz.sh 30

# The Debian package, installed on this machine and tried (not of a sanitizer build).
if [ "${SANITIZE:-0}" != "1" ]; then
  scripts/check-package.sh "$BUILD_DIR"
fi
