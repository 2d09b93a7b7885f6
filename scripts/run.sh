#!/usr/bin/env bash
# Installs what is missing, builds (into $BUILD_DIR, default build/), and starts the program on
# this machine's display and sound. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh -DDTMF_BUILD_TESTS=OFF -DDTMF_BUILD_BENCH=OFF
exec "$BUILD_DIR/app/dtmfscope" "$@"
