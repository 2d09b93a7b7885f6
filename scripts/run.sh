#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on this machine's display and sound.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DDTMF_BUILD_TESTS=OFF -DDTMF_BUILD_BENCH=OFF
exec build/app/dtmfscope "$@"
