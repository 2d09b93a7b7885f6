#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers and the compressed-audio decoder with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for the given number of seconds
# on the seed corpus in tests/fuzz/corpus/<target>. Fails when a target finds a crash, a leak,
# undefined behaviour or an allocation beyond the memory limit.
#   scripts/fuzz.sh [seconds-per-target (default 60)] [target ...]
#   targets: wav_reader hex_dump compressed_audio
# Inputs found are kept in $FUZZ_BUILD_DIR/corpus/<target> for the next run; a failing input is
# written to $FUZZ_BUILD_DIR/artifacts/ and can be replayed with: <fuzz binary> <input file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wav_reader hex_dump compressed_audio)
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz.sh: seconds must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (Debian: clang libclang-rt-14-dev)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDTMF_BUILD_FUZZ=ON -DDTMF_BUILD_TESTS=OFF -DDTMF_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target "${targets[@]/#/fuzz_}"

mkdir -p "$BUILD_DIR/artifacts"
failed=()
for t in "${targets[@]}"; do
  work="$BUILD_DIR/corpus/$t"
  log="$BUILD_DIR/fuzz_$t.log"
  mkdir -p "$work"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="tests/fuzz/$t.dict")
  echo "== fuzz_$t: ${seconds} s"
  rc=0
  "$BUILD_DIR/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$BUILD_DIR/artifacts/$t-" \
    "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
  if [ "$rc" -ne 0 ]; then
    echo "fuzz_$t FAILED (exit $rc); the end of $log:"
    tail -n 40 "$log"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failing targets: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: all targets ran ${seconds} s without a finding."
