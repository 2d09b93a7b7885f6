#!/usr/bin/env bash
# Installs the Debian packages the program, its tests and benchmarks need; only what is missing.
set -euo pipefail

RUNTIME_AND_BUILD=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev libsndfile1-dev libsoxr-dev libpng-dev
  libgl-dev libxkbcommon-dev
  libpulse-dev pulseaudio pulseaudio-utils
  qt6-l10n-tools qt6-translations-l10n help2man librsvg2-bin
)
TEST_TOOLS=(
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  xvfb xauth x11-apps xdotool imagemagick
  sox libsox-fmt-mp3 lame espeak-ng multimon-ng
  clang libclang-rt-14-dev openssl python3
  flac vorbis-tools desktop-file-utils man-db bsdextrautils
  pipewire pipewire-pulse pipewire-bin wireplumber # the audio tests run a second time on PipeWire
)

# bench/compare_multimon.sh: the peer decoder and the makers of its talk-off sound.
# bench/compare_spectrogram.sh: the peer spectrogram renderers (sox, ffmpeg).
# bench/compare_codecs.sh: besides, the codecs (ffmpeg, sox's AMR and GSM formats, bcg729), the
# second peer (spandsp), recorded speech (Asterisk's prompts) and music (Wesnoth's orchestral
# tracks, OpenTTD's MIDI tunes with MuseScore's soundfont, the game tracks of Warzone 2100,
# FreeOrion, Hedgewars and LinCity-NG).
BENCH_TOOLS=(sox multimon-ng espeak-ng flite fluidsynth fluid-soundfont-gm python3 time
             ffmpeg libsox-fmt-all libopencore-amrnb0 libopencore-amrwb0 libvo-amrwbenc0
             libbcg729-dev libspandsp-dev libvo-amrwbenc-dev libopencore-amrwb-dev asterisk-core-sounds-en-wav asterisk-core-sounds-ru-wav
             wesnoth-1.16-music openttd-openmsx musescore-general-soundfont-small
             warzone2100-music freeorion-data hedgewars-data lincity-ng-data)

wanted=("${RUNTIME_AND_BUILD[@]}")
if [ "${1:-}" = "--with-tests" ]; then
  wanted+=("${TEST_TOOLS[@]}")
fi
if [ "${1:-}" = "--with-bench" ]; then
  wanted+=("${BENCH_TOOLS[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All needed packages are installed."
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
