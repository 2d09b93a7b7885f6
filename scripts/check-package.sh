#!/usr/bin/env bash
# Makes the Debian package of a finished build, installs it on this machine with dpkg -i (as
# root, or through sudo) and tries the installed programs: --version of both, and a decode of a
# key sequence that sox generates.
#   scripts/check-package.sh [BUILD_DIR (default build)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

rm -f "$build"/dtmfscope_*.deb
cmake --build "$build" --target package >"$build/package.log" 2>&1 || {
  tail -n 30 "$build/package.log"
  echo "check-package: the package could not be made (see $build/package.log)" >&2
  exit 1
}
deb=$(ls "$build"/dtmfscope_*.deb)
version=$(dpkg-deb -f "$deb" Version)
echo "package: $deb"
dpkg-deb -f "$deb" Depends

$SUDO dpkg -i "$deb" >/dev/null
for program in dtmfscope dtmfscope-cli; do
  out=$(/usr/bin/$program --version)
  echo "$out"
  [ "$out" = "$program $version" ] || { echo "check-package: /usr/bin/$program --version said '$out'" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Keys 1, 5 and 9: 100 ms tones with 100 ms pauses, 16-bit 8000 Hz.
for pair in "697 1209" "770 1336" "852 1477"; do
  set -- $pair
  sox -n -r 8000 -c 1 -b 16 "$tmp/key$1.wav" synth 0.1 sin "$1" sin "$2" remix - gain -3 pad 0 0.1
done
sox "$tmp/key697.wav" "$tmp/key770.wav" "$tmp/key852.wav" "$tmp/keys.wav"
keys=$(/usr/bin/dtmfscope-cli decode "$tmp/keys.wav" | awk '{printf "%s", $2}')
echo "installed decode: $keys"
[ "$keys" = 159 ] || { echo "check-package: the installed decode found '$keys', not 159" >&2; exit 1; }
echo "check-package: $deb installed and works."
