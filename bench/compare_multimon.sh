#!/usr/bin/env bash
# The yardstick of the DTMF receiver: `dtmfscope-cli decode` (the receiver), `decode --analyser`
# (the window analyser's decision) and multimon-ng's DTMF decoder side by side, on a corpus
# generated here from Debian packages only:
#   - key sequences (bench/dtmf_corpus, from the library's keypad): tones of 15..250 ms, repeated
#     keys, white noise from 20 dB down to -6 dB SNR (tone power over full-band noise), twist
#     +-4 and +-8 dB, offsets +-1.5 % (to accept) and +-3.5 % (to reject), 8-bit files, and
#     8, 16, 22.05, 44.1 and 48 kHz files;
#   - a talk-off set without keys (TALKOFF_MINUTES, default 60): espeak-ng voices in English,
#     German, French, Spanish and Russian, flite voices, General MIDI music rendered by
#     fluidsynth with the FluidR3 soundfont, sox chords and sweeps, and musical dyads with
#     harmonics whose fundamentals fall on key pairs.
# Prints one table: keys found, missed, extra and wrong per set (an edit-distance alignment of
# the decoded sequence against the sent one), then the throughput and peak memory of all three
# on a 10-minute 44.1 kHz WAV, measured in the same run.
#
#   bench/compare_multimon.sh [BUILD_DIR]
#   CORPUS=DIR keeps the corpus in DIR and reuses it; RUNS=N repeats the timing (best of N,
#   default 3); VERBOSE=1 prints the sequences.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
CLI=$build/cli/dtmfscope-cli
GEN=$build/bench/dtmf_corpus
RUNS=${RUNS:-3}
TALKOFF_MINUTES=${TALKOFF_MINUTES:-60}
for tool in "$CLI" "$GEN"; do
  [ -x "$tool" ] || { echo "$tool not found (build the project with -DDTMF_BUILD_BENCH=ON)" >&2; exit 2; }
done
"$here/scripts/install-deps.sh" --with-bench >&2
SOUNDFONT=/usr/share/sounds/sf2/FluidR3_GM.sf2

if [ -n "${CORPUS:-}" ]; then
  mkdir -p "$CORPUS"; work=$(cd "$CORPUS" && pwd)
else
  work=$(mktemp -d /tmp/dtmf-corpus.XXXXXX); trap 'rm -rf "$work"' EXIT
fi
cd "$work"

KEYS="123A456B789C*0#D"
ALL="$KEYS$KEYS$KEYS"   # 48 keys, each of the 16 three times

# keys NAME EXPECTED KEYS [dtmf_corpus options...]
keys() {
  local name=$1 expected=$2 sequence=$3; shift 3
  [ -f "$name.wav" ] || "$GEN" keys "$name.wav" "$sequence" "$@"
  printf '%s\n' "$expected" > "$name.expected"
}

if [ ! -f corpus.done ]; then
  echo "generating the key sets..." >&2
  for ms in 40 50 70 100 250; do keys "clean-${ms}ms" "$ALL" "$ALL" --tone $ms --gap $ms; done
  keys clean-8bit "$ALL" "$ALL" --bits 8
  keys repeats-70-40ms "1155**00##DD" "1155**00##DD" --tone 70 --gap 40
  keys repeats-40-40ms "1155**00##DD" "1155**00##DD" --tone 40 --gap 40
  for snr in 20 10 6 0 -3 -6; do keys "snr${snr}dB" "$ALL" "$ALL" --snr $snr --seed 7; done
  keys snr-6dB-40-40ms "$ALL" "$ALL" --snr -6 --seed 8 --tone 40 --gap 40
  for tw in +4 -4 +8 -8; do keys "twist${tw}dB" "$ALL" "$ALL" --twist $tw; done
  for off in +1.5 -1.5; do keys "offset${off}%" "$ALL" "$ALL" --offset $off; done
  for off in +3.5 -3.5; do keys "offset${off}%" "" "$ALL" --offset $off; done
  for ms in 15 20; do keys "short-${ms}ms" "" "$ALL" --tone $ms --gap 100; done
  for rate in 8000 16000 22050 44100 48000; do keys "rate-$rate" "$ALL" "$ALL" --rate $rate; done

  echo "generating the talk-off set ($TALKOFF_MINUTES minutes)..." >&2
  mkdir -p talk && cd talk
  texts=(/usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 /usr/share/common-licenses/MPL-2.0
         /usr/share/common-licenses/GFDL-1.3 /usr/share/common-licenses/Artistic)
  ru="Съешь же ещё этих мягких французских булок, да выпей чаю. Наберите номер и дождитесь ответа
оператора. Один, два, три, четыре, пять, шесть, семь, восемь, девять, ноль, звёздочка, решётка.
Спасибо за ожидание, ваш звонок очень важен для нас. Пожалуйста, оставайтесь на линии. В лесу
родилась ёлочка, в лесу она росла, зимой и летом стройная, зелёная была. Широка страна моя
родная, много в ней лесов, полей и рек. Москва, Санкт-Петербург, Новосибирск, Екатеринбург."
  n=0
  for voice in en en-us en-gb-scotland de fr es ru ru+f3 en+f2 en+m3; do
    for speed in 140 175; do
      for pitch in 30 70; do
        n=$((n + 1))
        if [[ $voice == ru* ]]; then text="$ru $ru $ru"; else text=$(tail -c +$((n * 700)) "${texts[$((n % 5))]}" | head -c 900); fi
        espeak-ng -v "$voice" -s $speed -p $pitch -w "speech-$n.wav" "$text" 2>/dev/null
      done
    done
  done
  for voice in kal awb rms slt; do
    head -c 1800 "${texts[$((RANDOM % 5))]}" > flite.txt
    flite -voice $voice -f flite.txt -o "flite-$voice.wav" 2>/dev/null || true
  done
  # General MIDI music: melodies over chords on instruments of every family, rendered by
  # fluidsynth. The MIDI files are written here (format 0, one track, 16 channels).
  python3 - <<'EOF'
import random, struct
random.seed(11)
def vlq(n):
    out = [n & 0x7f]; n >>= 7
    while n: out.insert(0, (n & 0x7f) | 0x80); n >>= 7
    return bytes(out)
programs = [0, 4, 6, 11, 16, 19, 24, 27, 30, 33, 40, 42, 48, 52, 56, 60, 65, 68, 71, 73, 80, 81, 88, 104]
for piece in range(24):
    events, t = [], 0
    melody, chords = programs[piece], random.choice(programs)
    events.append((0, bytes([0xC0, melody]))); events.append((0, bytes([0xC1, chords])))
    root = random.randint(48, 60)
    for bar in range(24):
        chord = [root + random.choice([0, 2, 5, 7, 9]) + i for i in (0, 4, 7)]
        for c in chord: events.append((t, bytes([0x91, c, 70])))
        for beat in range(4):
            note = random.choice(chord) + 12 * random.choice([1, 2])
            events.append((t + beat * 240, bytes([0x90, note, random.randint(60, 110)])))
            events.append((t + beat * 240 + random.choice([120, 200, 239]), bytes([0x80, note, 0])))
        t += 960
        for c in chord: events.append((t - 10, bytes([0x81, c, 0])))
    events.sort(key=lambda e: e[0])
    track, last = b"", 0
    for time, data in events:
        track += vlq(time - last) + data; last = time
    track += b"\x00\xff\x2f\x00"
    with open(f"music-{piece}.mid", "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
EOF
  for mid in music-*.mid; do
    fluidsynth -ni -g 0.6 -F "${mid%.mid}.wav" -r 44100 "$SOUNDFONT" "$mid" >/dev/null 2>&1
  done
  chords=("C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4" "D4 F#4 A4" "E4 G#4 B4" "B3 D#4 F#4" "G4 B4 D5")
  parts=(); n=0
  for rep in 1 2 3; do
    for c in "${chords[@]}"; do
      for wave in pluck sawtooth square triangle; do
        notes=(); for note in $c; do notes+=("$wave" "$note"); done
        sox -c 3 -r 44100 -n -c 1 -b 16 "c$n.wav" synth 0.5 "${notes[@]}" remix 1v0.15,2v0.15,3v0.15 fade 0.01 0.5 0.05
        parts+=("c$n.wav"); n=$((n + 1))
      done
    done
  done
  sox "${parts[@]}" chords.wav && rm -f c[0-9]*.wav
  sox -r 44100 -n -c 1 -b 16 sweeps.wav synth 20 sine 200-4000 synth 20 sine amod 3 50 vol 0.3
  sox -r 44100 -n -c 1 -b 16 sweeps-saw.wav synth 20 sawtooth 100-1200 vol 0.2
  "$GEN" dyads dyads.wav 300 --seed 5
  # Everything at 44.1 kHz mono, 16 bits, turned down so that nothing clips, cut to the length.
  for f in *.wav; do sox "$f" -r 44100 -c 1 -b 16 "n-$f" gain -n -3 2>/dev/null; done
  # Shuffled (the same way every time), so that a shorter set still holds every kind.
  mapfile -t all < <(ls n-*.wav | python3 -c "import random, sys; l = sys.stdin.read().split(); random.Random(3).shuffle(l); print(*l, sep='\n')")
  sox "${all[@]}" ../talkoff.wav trim 0 $((TALKOFF_MINUTES * 60))
  cd .. && rm -rf talk
  : > talkoff.expected
  touch corpus.done
fi

SETS=(clean-40ms clean-50ms clean-70ms clean-100ms clean-250ms clean-8bit repeats-70-40ms repeats-40-40ms
      snr20dB snr10dB snr6dB snr0dB snr-3dB snr-6dB snr-6dB-40-40ms twist+4dB twist-4dB twist+8dB twist-8dB
      offset+1.5% offset-1.5% offset+3.5% offset-3.5% short-15ms short-20ms
      rate-8000 rate-16000 rate-22050 rate-44100 rate-48000 talkoff)

decode_ours() { "$CLI" decode "$@" | awk '{print $2}' | tr -d '\n'; }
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
printf 'talk-off set: %.0f s\n' "$(soxi -D talkoff.wav)"
printf '%-17s %4s |' "" ""
for title in "receiver (decode)" "decode --analyser" "multimon-ng -a DTMF"; do printf ' %-23s |' "$title"; done
echo
printf '%-17s %4s |' "set" "sent"
for _ in 1 2 3; do printf ' %5s %5s %5s %5s |' found miss extra wrong; done
echo
for s in "${SETS[@]}"; do
  exp=$(cat "$s.expected")
  ours=$(decode_ours "$s.wav")
  analyser=$(decode_ours --analyser "$s.wav")
  theirs=$(decode_multimon "$s.wav")
  printf '%-17s %4d |' "$s" "${#exp}"
  for got in "$ours" "$analyser" "$theirs"; do
    read -r f m e w < <(score "$exp" "$got")
    printf ' %5d %5d %5d %5d |' "$f" "$m" "$e" "$w"
  done
  echo
  if [ "${VERBOSE:-0}" = 1 ]; then
    printf '    sent     %s\n    ours     %s\n    analyser %s\n    mmon     %s\n' "$exp" "$ours" "$analyser" "$theirs"
  fi
done

# Throughput and memory: ten minutes of keys in noise (10 dB SNR), 44100 Hz 16-bit mono.
if [ ! -f long-600s.wav ]; then
  echo "generating the 10-minute WAV..." >&2
  reps=(); for _ in $(seq 66); do reps+=(snr10dB.wav); done
  sox "${reps[@]}" long.wav && sox long.wav long-600s.wav trim 0 600 && rm -f long.wav
fi
secs=$(soxi -D long-600s.wav)
cat long-600s.wav > /dev/null   # into the page cache for all

best() {  # best wall time, best CPU time (user + system) and peak resident memory of RUNS runs
  python3 - "$RUNS" "$@" <<'EOF'
import os, subprocess, sys, tempfile, time
runs = int(sys.argv[1]); cmd = sys.argv[2:]
wall = cpu = None; rss = 0
# GNU time reports the peak memory of the program itself (a forked Python would count its own).
out = tempfile.NamedTemporaryFile(delete=False).name
for _ in range(runs):
    t = time.perf_counter()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    t = time.perf_counter() - t
    c = usage.ru_utime + usage.ru_stime
    wall = t if wall is None else min(wall, t)
    cpu = c if cpu is None else min(cpu, c)
    rss = max(rss, int(open(out).read().split()[-1]))
os.unlink(out)
print(f"{wall:.4f} {cpu:.4f} {rss / 1024:.1f}")
EOF
}
read -r w_ours c_ours m_ours < <(best "$CLI" decode long-600s.wav)
read -r w_an c_an m_an < <(RUNS=1 best "$CLI" decode --analyser long-600s.wav)
read -r w_theirs c_theirs m_theirs < <(best multimon-ng -q -c -a DTMF -t wav long-600s.wav)
echo
printf 'throughput on %.0f s of 44.1 kHz 16-bit mono WAV, best of %d runs (%s processors, load %s):\n' \
  "$secs" "$RUNS" "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)"
python3 - "$secs" "$w_ours" "$c_ours" "$m_ours" "$w_an" "$c_an" "$m_an" "$w_theirs" "$c_theirs" "$m_theirs" <<'EOF'
import sys
secs = float(sys.argv[1]); v = list(map(float, sys.argv[2:]))
print(f"  {'':24} {'wall s':>8} {'x real time':>12} {'CPU s':>8} {'x real time':>12} {'peak RSS MB':>12}")
for name, (w, c, m) in (("receiver (decode)", v[0:3]), ("decode --analyser", v[3:6]), ("multimon-ng -a DTMF", v[6:9])):
    print(f"  {name:24} {w:8.3f} {secs / w:12.0f} {c:8.3f} {secs / c:12.0f} {m:12.1f}")
print(f"  receiver against multimon-ng: {v[6] / v[0]:.2f}x faster (wall), {v[7] / v[1]:.2f}x (CPU)")
EOF
echo "(multimon-ng's figures include the sox process it starts to read the WAV; its memory is its own)"
