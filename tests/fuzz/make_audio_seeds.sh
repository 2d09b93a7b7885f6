#!/usr/bin/env bash
# Writes the seed corpus of the compressed-audio fuzz target into corpus/compressed_audio/ (run
# from anywhere): short DTMF key tones from sox, encoded by lame (MP3), flac and oggenc (Vorbis)
# in the layouts a user's files come in. Each file stays small, so the corpus can be committed.
#   needs: sox lame flac vorbis-tools
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/compressed_audio
for tool in sox lame flac oggenc; do
  command -v "$tool" >/dev/null || { echo "make_audio_seeds: missing $tool (scripts/install-deps.sh --with-tests)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# Key 5 (770 + 1336 Hz) for a tenth of a second: in mono at 8 kHz and in stereo at 44.1 kHz.
sox -R -n -r 8000 -c 1 -b 16 "$tmp/key8k.wav" synth 0.1 sin 770 sin 1336 remix - gain -3
sox -R -n -r 44100 -c 2 -b 16 "$tmp/key44k.wav" synth 0.05 sin 770 sin 1336 gain -3

# MP3: MPEG-2.5 CBR with the Info/LAME frame that states the length (8 kbit/s frames are too
# small to hold one), bare frames, an ID3v2-tagged file, and MPEG-1 joint stereo VBR (Xing).
lame --quiet -b 32 "$tmp/key8k.wav" "$out/mpeg25_cbr32_info.mp3"
lame --quiet -b 8 -t "$tmp/key8k.wav" "$out/mpeg25_cbr8_bare.mp3"
lame --quiet -b 8 --id3v2-only --tt seed --ta dtmfscope "$tmp/key8k.wav" "$out/mpeg25_id3v2.mp3"
lame --quiet -V 9 "$tmp/key44k.wav" "$out/mpeg1_stereo_vbr.mp3"

# FLAC: mono 16-bit without padding, and 8-bit stereo with a seek table.
flac --silent --force -8 --no-padding -o "$out/mono16.flac" "$tmp/key8k.wav"
sox -R "$tmp/key44k.wav" -b 8 "$tmp/key44k8.wav"
flac --silent --force -5 --no-padding -S 10x -o "$out/stereo8_seektable.flac" "$tmp/key44k8.wav"

# Ogg Vorbis at the lowest quality: its setup header dominates the size.
oggenc --quiet --serial 1 -q -1 -o "$out/mono_vorbis.ogg" "$tmp/key8k.wav"

ls -l "$out"
