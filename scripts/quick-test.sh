#!/usr/bin/env bash
# The day-to-day form of scripts/test.sh: builds what the tests need (no benchmarks) and runs
# the test suite once, on PulseAudio, without the soak, the fuzz runs, the package and the second
# run on PipeWire. A few minutes on a built tree. Extra arguments go to ctest (-R NAME, -L audio).
#   scripts/quick-test.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --with-tests >/dev/null
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$BUILD_DIR scripts/build.sh -DDTMF_BUILD_TESTS=ON -DDTMF_BUILD_BENCH=OFF >/dev/null

# shellcheck source=start-audio.sh
. scripts/start-audio.sh
trap 'scripts/stop-audio.sh' EXIT
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j2 "$@"
