#!/usr/bin/env bash
# Compares `dtmfscope-cli decode` with multimon-ng's DTMF decoder on a corpus generated here with
# sox and espeak-ng: clean key sequences with 40..250 ms tones, white noise at 20/10/6/0 dB SNR,
# +-4 dB twist, +-1.5 % and +-3.5 % frequency offsets, speech and music-like sound without keys.
# Prints per set, for dtmfscope-cli (the analyser's own key decision, and the separate --strict
# one) and multimon-ng: keys found, missed, extra and wrong (an edit-distance alignment of the
# decoded sequence against the sent one), then the throughput of all three on a 10-minute
# 44.1 kHz WAV, measured in the same run (wall time, and CPU time which other load disturbs less).
#
#   bench/compare_multimon.sh [path/to/dtmfscope-cli] [decode options...]
#   CORPUS=DIR keeps the corpus in DIR and reuses it on later runs; RUNS=N repeats the timing
#   (best of N, default 3); VERBOSE=1 prints the sequences.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
CLI=${1:-$here/build/cli/dtmfscope-cli}
shift || true
DECODE_OPTS=("$@")
RUNS=${RUNS:-3}

if [ ! -x "$CLI" ]; then
  echo "dtmfscope-cli not found at $CLI (build it, or give its path as the first argument)" >&2
  exit 2
fi
CLI=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")
missing=()
for tool in sox:sox multimon-ng:multimon-ng espeak-ng:espeak-ng python3:python3; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}" >&2
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

if [ -n "${CORPUS:-}" ]; then
  mkdir -p "$CORPUS"; work=$(cd "$CORPUS" && pwd)
else
  work=$(mktemp -d /tmp/dtmf-corpus.XXXXXX); trap 'rm -rf "$work"' EXIT
fi
cd "$work"

RATE=44100
AMP=0.2        # peak of each tone, full scale 1: noise at 0 dB SNR still hardly clips
KEYS="123A456B789C*0#D"

low_of() { case $1 in 1|2|3|A) echo 697;; 4|5|6|B) echo 770;; 7|8|9|C) echo 852;; \*|0|\#|D) echo 941;; esac; }
high_of() { case $1 in 1|4|7|\*) echo 1209;; 2|5|8|0) echo 1336;; 3|6|9|\#) echo 1477;; *) echo 1633;; esac; }
safe() { case $1 in \*) echo star;; \#) echo hash;; *) echo "$1";; esac; }

# tone KEY TONE_MS GAP_MS OFFSET_PERCENT TWIST_DB -> prints the name of a file with the tone
# followed by the gap. Twist is the high tone's level over the low tone's, split evenly.
tone() {
  local key=$1 ms=$2 gap=$3 off=$4 twist=$5
  local f="t_$(safe "$key")_${ms}_${gap}_${off}_${twist}.wav"
  if [ ! -f "$f" ]; then
    read -r lo hi alo ahi < <(python3 -c "
o=1+$off/100.0; t=$twist/40.0
print($(low_of "$key")*o, $(high_of "$key")*o, $AMP*10**(-t), $AMP*10**t)")
    sox -c 2 -r $RATE -n -c 1 -b 16 "$f" synth "0.$(printf %03d "$ms")" sine "$lo" sine "$hi" \
      remix "1v$alo,2v$ahi" pad 0 "0.$(printf %03d "$gap")"
  fi
  echo "$f"
}

# sequence NAME TONE_MS GAP_MS OFFSET TWIST KEYS...: writes NAME.wav and NAME.expected
sequence() {
  local name=$1 ms=$2 gap=$3 off=$4 twist=$5 keys=$6 files=() i
  sox -r $RATE -c 1 -n -b 16 lead.wav trim 0 0.2
  files+=(lead.wav)
  for ((i = 0; i < ${#keys}; i++)); do files+=("$(tone "${keys:i:1}" "$ms" "$gap" "$off" "$twist")"); done
  files+=(lead.wav)
  sox "${files[@]}" "$name.wav"
  echo "$keys" > "$name.expected"
}

# with_noise IN OUT SNR_DB: white noise whose power is SNR_DB below that of the two tones
with_noise() {
  local in=$1 out=$2 snr=$3 len rms target
  len=$(soxi -D "$in")
  sox -R -r $RATE -c 1 -n -b 16 noise.wav synth "$len" whitenoise vol 0.5
  rms=$(sox noise.wav -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  # the two tones of peak AMP have together an RMS of AMP
  target=$(python3 -c "print($AMP*10**(-$snr/20.0)/$rms)")
  sox -m -v 1 "$in" -v "$target" noise.wav "$out"
  cp "${in%.wav}.expected" "${out%.wav}.expected"
}

if [ ! -f corpus.done ]; then
echo "generating the corpus..." >&2
ALL="${KEYS}${KEYS}"            # 32 keys, each of the 16 twice
REPEATS="1155**00##DD"          # the same key twice in a row must give two presses
for ms in 40 50 70 100 250; do
  sequence "clean-${ms}ms" "$ms" "$ms" 0 0 "$ALL"
done
sequence "clean-repeats-70ms" 70 70 0 0 "$REPEATS"
sequence base-100ms 100 100 0 0 "$ALL"
for snr in 20 10 6 0; do with_noise base-100ms.wav "noise-${snr}dB.wav" "$snr"; done
for tw in +4 -4; do sequence "twist${tw}dB" 100 100 0 "$tw" "$ALL"; done
for off in +1.5 -1.5 +3.5 -3.5; do sequence "offset${off}%" 100 100 "$off" 0 "$ALL"; done
for f in offset+3.5% offset-3.5%; do : > "$f.expected"; done   # must be rejected

espeak-ng -v en -s 160 -w speech-en.wav "The quick brown fox jumps over the lazy dog. \
Please call me back at your earliest convenience; the number is on the card I left with you. \
One, two, three, four, five, six, seven, eight, nine, zero, star, hash. Thank you for waiting."
espeak-ng -v ru -s 150 -w speech-ru.wav "Съешь же ещё этих мягких французских булок, да выпей чаю. \
Наберите номер и дождитесь ответа оператора. Один, два, три, четыре, пять, шесть, семь, восемь."
sox speech-en.wav speech-ru.wav speech.wav gain -3 rate $RATE
: > speech.expected

# Music-like: chords of harmonic-rich notes (plucked strings, saw and square waves), some of
# whose partials land near the DTMF tones.
chords=("C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4" "D4 F#4 A4" "E4 G#4 B4" "B3 D#4 F#4" "G4 B4 D5")
parts=()
n=0
for rep in 1 2 3; do
  for c in "${chords[@]}"; do
    for wave in pluck sawtooth square; do
      notes=()
      for note in $c; do notes+=("$wave" "$note"); done
      sox -c 3 -r $RATE -n -c 1 -b 16 "m$n.wav" synth 0.4 "${notes[@]}" remix 1v0.15,2v0.15,3v0.15 fade 0.01 0.4 0.05
      parts+=("m$n.wav"); n=$((n + 1))
    done
  done
done
sox "${parts[@]}" music.wav
: > music.expected
rm -f m[0-9]*.wav t_*.wav lead.wav noise.wav
touch corpus.done
fi

SETS=(clean-40ms clean-50ms clean-70ms clean-100ms clean-250ms clean-repeats-70ms
      noise-20dB noise-10dB noise-6dB noise-0dB twist+4dB twist-4dB
      offset+1.5% offset-1.5% offset+3.5% offset-3.5% speech music)

decode_ours() { "$CLI" decode "${DECODE_OPTS[@]}" "$@" | awk '{print toupper($2)}' | tr -d '\n'; }
decode_multimon() { multimon-ng -q -c -a DTMF -t wav "$1" 2>/dev/null | awk '/^DTMF:/ {print $2}' | tr -d '\n'; }

score() {  # EXPECTED GOT -> "found missed extra wrong"
  python3 - "$1" "$2" <<'EOF'
import sys
e, g = sys.argv[1], sys.argv[2]
n, m = len(e), len(g)
d = [[0] * (m + 1) for _ in range(n + 1)]
for i in range(n + 1): d[i][0] = i
for j in range(m + 1): d[0][j] = j
for i in range(1, n + 1):
    for j in range(1, m + 1):
        d[i][j] = min(d[i-1][j-1] + (e[i-1] != g[j-1]), d[i-1][j] + 1, d[i][j-1] + 1)
i, j, found, missed, extra, wrong = n, m, 0, 0, 0, 0
while i > 0 or j > 0:
    if i > 0 and j > 0 and d[i][j] == d[i-1][j-1] + (e[i-1] != g[j-1]):
        if e[i-1] == g[j-1]: found += 1
        else: wrong += 1
        i, j = i - 1, j - 1
    elif i > 0 and d[i][j] == d[i-1][j] + 1:
        missed += 1; i -= 1
    else:
        extra += 1; j -= 1
print(found, missed, extra, wrong)
EOF
}

echo
echo "decode options: ${DECODE_OPTS[*]:-(defaults)}"
printf '%-19s %4s | %-23s | %-23s | %-23s\n' "" "" "dtmfscope-cli decode" "dtmfscope-cli --strict" "multimon-ng -a DTMF"
printf '%-19s %4s |' "set" "sent"
for _ in 1 2 3; do printf ' %5s %5s %5s %5s |' found miss extra wrong; done
echo
for s in "${SETS[@]}"; do
  exp=$(cat "$s.expected")
  ours=$(decode_ours "$s.wav")
  strict=$(decode_ours --strict "$s.wav")
  theirs=$(decode_multimon "$s.wav")
  printf '%-19s %4d |' "$s" "${#exp}"
  for got in "$ours" "$strict" "$theirs"; do
    read -r f m e w < <(score "$exp" "$got")
    printf ' %5d %5d %5d %5d |' "$f" "$m" "$e" "$w"
  done
  echo
  if [ "${VERBOSE:-0}" = 1 ]; then
    printf '    sent   %s\n    ours   %s\n    strict %s\n    mmon   %s\n' "$exp" "$ours" "$strict" "$theirs"
  fi
done

# Throughput: ten minutes of keys in noise (10 dB SNR), 44100 Hz 16-bit mono.
if [ ! -f long-600s.wav ]; then
  echo "generating the 10-minute WAV..." >&2
  reps=()
  n=$(python3 -c "import math; print(math.ceil(600 / $(soxi -D noise-10dB.wav)))")
  for ((i = 0; i < n; i++)); do reps+=(noise-10dB.wav); done
  sox "${reps[@]}" long.wav
  sox long.wav long-600s.wav trim 0 600
  rm -f long.wav
fi
secs=$(soxi -D long-600s.wav)
cat long-600s.wav > /dev/null   # into the page cache for both

best() {  # best wall time and best CPU time (user + system, children included) of RUNS runs
  python3 - "$RUNS" "$@" <<'EOF'
import os, subprocess, sys, time
runs = int(sys.argv[1]); cmd = sys.argv[2:]
wall = cpu = None
for _ in range(runs):
    before = os.times()
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - t
    after = os.times()
    c = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    wall = t if wall is None else min(wall, t)
    cpu = c if cpu is None else min(cpu, c)
print(f"{wall:.4f} {cpu:.4f}")
EOF
}
read -r w_ours c_ours < <(best "$CLI" decode "${DECODE_OPTS[@]}" long-600s.wav)
read -r w_strict c_strict < <(best "$CLI" decode --strict "${DECODE_OPTS[@]}" long-600s.wav)
read -r w_theirs c_theirs < <(best multimon-ng -q -c -a DTMF -t wav long-600s.wav)
echo
printf 'throughput on %.0f s of 44.1 kHz 16-bit mono WAV, best of %d runs (%s processors, load %s):\n' \
  "$secs" "$RUNS" "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)"
python3 - "$secs" "$w_ours" "$c_ours" "$w_strict" "$c_strict" "$w_theirs" "$c_theirs" <<'EOF'
import sys
secs, wo, co, ws, cs, wt, ct = map(float, sys.argv[1:])
print(f"  {'':24} {'wall s':>8} {'x real time':>12} {'CPU s':>8} {'x real time':>12}")
for name, w, c in (("dtmfscope-cli decode", wo, co), ("dtmfscope-cli --strict", ws, cs),
                   ("multimon-ng -a DTMF", wt, ct)):
    print(f"  {name:24} {w:8.3f} {secs / w:12.0f} {c:8.3f} {secs / c:12.0f}")
print(f"  decode against multimon-ng: {wt / wo:.2f}x faster (wall), {ct / co:.2f}x (CPU)")
EOF
