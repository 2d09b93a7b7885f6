#!/usr/bin/env bash
# Makes the Debian package of a finished build and tries it: its contents, its dependencies,
# --version of both programs and a decode of a key sequence that sox generates. In CI
# (CI=true) the package is installed with dpkg -i (as root, or through sudo) and the installed
# programs are tried; elsewhere the machine of whoever runs the tests is left as it is: the
# package is unpacked into a temporary folder and the programs are run from there.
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
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# What the package holds.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/dtmfscope ./usr/bin/dtmfscope-cli ./usr/bin/dtmfscope-cli-qt \
  ./usr/share/applications/dtmfscope.desktop ./usr/share/man/man1/dtmfscope.1.gz; do
  grep -qx -- "$f" <<<"$contents" || { echo "check-package: the package lacks $f" >&2; exit 1; }
done
# Every dependency is a package this system knows (installed, or to be had from its archive).
for dep in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep -v '^$'); do
  if ! dpkg-query -W "$dep" >/dev/null 2>&1 && [ -z "$(apt-cache show "$dep" 2>/dev/null | head -n 1)" ]; then
    echo "check-package: the package depends on '$dep', which no archive of this system has" >&2
    exit 1
  fi
done

if [ "${CI:-}" = "true" ]; then
  $SUDO dpkg -i "$deb" >/dev/null
  bindir=/usr/bin
  where="installed"
else
  dpkg-deb -x "$deb" "$tmp/root"
  bindir=$tmp/root/usr/bin
  where="unpacked"
fi
for program in dtmfscope dtmfscope-cli; do
  out=$(env -u DISPLAY "$bindir/$program" --version)
  echo "$out"
  [ "$out" = "$program $version" ] || { echo "check-package: $bindir/$program --version said '$out'" >&2; exit 1; }
done

# Keys 1, 5 and 9: 100 ms tones with 100 ms pauses, 16-bit 8000 Hz.
for pair in "697 1209" "770 1336" "852 1477"; do
  set -- $pair
  sox -n -r 8000 -c 1 -b 16 "$tmp/key$1.wav" synth 0.1 sin "$1" sin "$2" remix - gain -3 pad 0 0.1
done
sox "$tmp/key697.wav" "$tmp/key770.wav" "$tmp/key852.wav" "$tmp/keys.wav"
keys=$("$bindir/dtmfscope-cli" decode "$tmp/keys.wav" | awk '{printf "%s", $2}')
echo "$where decode: $keys"
[ "$keys" = 159 ] || { echo "check-package: the $where decode found '$keys', not 159" >&2; exit 1; }
echo "check-package: $deb $where and works."
