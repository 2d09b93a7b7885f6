#!/usr/bin/env bash
# The yardstick of the DTMF receiver: `dtmfscope-cli decode` (the receiver), `decode --analyser`
# (the window analyser's decision) and multimon-ng's DTMF decoder side by side, on a corpus
# generated here from Debian packages only:
#   - key sequences (bench/dtmf_corpus, from the library's keypad): tones of 15..250 ms, repeated
#     keys, white noise from 20 dB down to -6 dB SNR (tone power over full-band noise), twist
#     +-4 and +-8 dB, offsets +-1.5 % (to accept) and +-3.5 % (to reject), 8-bit files, and
#     8, 16, 22.05, 44.1 and 48 kHz files; and, beyond the goals, noise at 8 kHz, with twist
#     and with an offset;
#   - a talk-off set without keys, over an hour, one file per source: espeak-ng voices in
#     English, German, French, Spanish and Russian and flite voices; General MIDI music rendered
#     by fluidsynth with the FluidR3 soundfont; sox chords and sweeps; musical dyads with
#     harmonics whose fundamentals fall on key pairs;
#   - a held-out talk-off set made the same way from other voices (Italian, Polish, Dutch,
#     Portuguese, Ukrainian, Swedish, more Russian), texts, MIDI pieces, chords and seeds.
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

# Each set is made once (keys() skips a file that is there).
echo "generating the key sets..." >&2
{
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
  # Beyond the goals: noise together with a low rate, twist or an offset.
  keys snr-6dB-8kHz "$ALL" "$ALL" --snr -6 --seed 9 --rate 8000
  keys snr0dB-twist-8dB "$ALL" "$ALL" --snr 0 --seed 10 --twist -8
  keys snr-3dB-off+1.5% "$ALL" "$ALL" --snr -3 --seed 11 --offset 1.5
}

# The talk-off sound, one WAV per source and part: part "talkoff" is the set the receiver was
# tuned on; part "heldout" is made the same way from other voices, texts, seeds, pieces and
# chords, to show whether the receiver's limits fit only the first.
ru1="Съешь же ещё этих мягких французских булок, да выпей чаю. Наберите номер и дождитесь ответа
оператора. Один, два, три, четыре, пять, шесть, семь, восемь, девять, ноль, звёздочка, решётка.
Спасибо за ожидание, ваш звонок очень важен для нас. Пожалуйста, оставайтесь на линии. В лесу
родилась ёлочка, в лесу она росла, зимой и летом стройная, зелёная была. Широка страна моя
родная, много в ней лесов, полей и рек. Москва, Санкт-Петербург, Новосибирск, Екатеринбург."
ru2="Здравствуйте! Вы позвонили в справочную службу. Для продолжения на русском языке нажмите один,
для связи с оператором нажмите ноль. Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный,
пора, красавица, проснись. У лукоморья дуб зелёный, златая цепь на дубе том. Казань, Самара,
Нижний Новгород, Владивосток, Хабаровск, Иркутск. Абонент временно недоступен, перезвоните позже."
# music PART SEED PIECES BARS PROGRAMS...: General MIDI pieces (format 0, 16 channels), melodies
# over chords with a bass line and drums, rendered by fluidsynth with the FluidR3 soundfont.
music() {
  local part=$1 seed=$2 pieces=$3 bars=$4; shift 4
  python3 - "$seed" "$pieces" "$bars" "$@" <<'PY'
import random, struct, sys
seed, pieces, bars = map(int, sys.argv[1:4]); programs = [int(p) for p in sys.argv[4:]]
random.seed(seed)
def vlq(n):
    out = [n & 0x7f]; n >>= 7
    while n: out.insert(0, (n & 0x7f) | 0x80); n >>= 7
    return bytes(out)
for piece in range(pieces):
    events, t = [], 0
    melody, chords = programs[piece % len(programs)], random.choice(programs)
    tempo = random.randint(400000, 700000)   # microseconds per quarter note
    events.append((0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")))
    events.append((0, bytes([0xC0, melody]))); events.append((0, bytes([0xC1, chords])))
    events.append((0, bytes([0xC2, random.choice([32, 33, 34, 35, 38])])))
    root = random.randint(48, 60)
    for bar in range(bars):
        chord = [root + random.choice([0, 2, 5, 7, 9]) + i for i in (0, 4, 7)]
        for c in chord: events.append((t, bytes([0x91, c, 70])))
        events.append((t, bytes([0x92, chord[0] - 12, 90]))); events.append((t + 900, bytes([0x82, chord[0] - 12, 0])))
        for beat in range(4):
            note = random.choice(chord) + 12 * random.choice([1, 2])
            events.append((t + beat * 240, bytes([0x90, note, random.randint(60, 110)])))
            events.append((t + beat * 240 + random.choice([120, 200, 239]), bytes([0x80, note, 0])))
            if seed % 2 == 0 or bar % 2:
                drum = random.choice([35, 38, 42, 42, 46, 49])
                events.append((t + beat * 240, bytes([0x99, drum, 80]))); events.append((t + beat * 240 + 100, bytes([0x89, drum, 0])))
        t += 960
        for c in chord: events.append((t - 10, bytes([0x81, c, 0])))
    events.sort(key=lambda e: e[0])
    track, last = b"", 0
    for time, data in events:
        track += vlq(time - last) + data; last = time
    track += b"\x00\xff\x2f\x00"
    with open(f"music-{piece}.mid", "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
PY
  for mid in music-*.mid; do
    fluidsynth -ni -g 0.6 -F "${mid%.mid}.wav" -r 44100 "$SOUNDFONT" "$mid" >/dev/null 2>&1
  done
  gather "$part-music" music-*.wav
  rm -f music-*.mid
}
# chords PART REPEATS CHORDS...: three-note chords on sox's waveforms, half a second each.
chords() {
  local part=$1 reps=$2; shift 2
  local parts=() n=0 rep c wave note
  for rep in $(seq "$reps"); do
    for c in "$@"; do
      for wave in pluck sawtooth square triangle; do
        notes=(); for note in $c; do notes+=("$wave" "$note"); done
        sox -R -c 3 -r 44100 -n -c 1 -b 16 "c$n.wav" synth 0.5 "${notes[@]}" remix 1v0.15,2v0.15,3v0.15 fade 0.01 0.5 0.05
        parts+=("c$n.wav"); n=$((n + 1))
      done
    done
  done
  gather "$part-chords" "${parts[@]}"
}
# gather NAME FILES...: one 44.1 kHz mono 16-bit WAV, turned down so that nothing clips (sox -R:
# the same dither every run, so that the same script makes the same sound).
gather() {
  local name=$1; shift
  local f
  for f in "$@"; do sox -R "$f" -r 44100 -c 1 -b 16 "n-$f" gain -n -3 2>/dev/null; done
  sox -R $(printf 'n-%s ' "$@") "../$name.wav"
  printf '' > "../$name.expected"
  rm -f "$@" $(printf 'n-%s ' "$@")
}
excerpt() {  # LICENSE FIRST COUNT: COUNT bytes of a license text from byte FIRST (from 1) on
  dd if="/usr/share/common-licenses/$1" iflag=skip_bytes,count_bytes skip=$(($2 - 1)) count="$3" status=none
}
talkoff() {  # PART
  local part=$1 n=0 voice speed pitch text voices speeds pitches texts ru flites
  mkdir -p "talk-$part" && cd "talk-$part"
  if [ "$part" = talkoff ]; then
    voices=(en en-us en-gb-scotland de fr es ru ru+f3 en+f2 en+m3); speeds=(140 175); pitches=(30 70)
    texts=(GPL-3 Apache-2.0 MPL-2.0 GFDL-1.3 Artistic); ru="$ru1 $ru1 $ru1"; flites=(kal awb rms slt)
  else
    voices=(en-gb-x-rp it pl nl pt-br uk ru-lv ru+m2 en-us+f4 sv); speeds=(160 195); pitches=(45 85)
    texts=(LGPL-2.1 GPL-2 MPL-1.1 Apache-2.0 GFDL-1.2); ru="$ru2 $ru2 $ru2"; flites=(kal16)
  fi
  for voice in "${voices[@]}"; do
    for speed in "${speeds[@]}"; do
      for pitch in "${pitches[@]}"; do
        n=$((n + 1))
        if [[ $voice == ru* || $voice == uk* ]]; then text=$ru
        else text=$(excerpt "${texts[$((n % 5))]}" $((n * 700)) 900); fi
        espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "speech-$n.wav" "$text" 2>/dev/null
      done
    done
  done
  for voice in "${flites[@]}"; do
    excerpt "${texts[0]}" $((${#voice} * 1000)) 2400 > flite.txt
    flite -voice "$voice" -f flite.txt -o "flite-$voice.wav" 2>/dev/null
  done
  rm -f flite.txt
  gather "$part-speech" speech-*.wav flite-*.wav
  if [ "$part" = talkoff ]; then
    music "$part" 11 24 40 0 4 6 11 16 19 24 27 30 33 40 42 48 52 56 60 65 68 71 73 80 81 88 104
    chords "$part" 4 "C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4" "D4 F#4 A4" "E4 G#4 B4" "B3 D#4 F#4" "G4 B4 D5"
    sox -R -r 44100 -n -c 1 -b 16 s1.wav synth 20 sine 200-4000 synth 20 sine amod 3 50 vol 0.3
    sox -R -r 44100 -n -c 1 -b 16 s2.wav synth 20 sawtooth 100-1200 vol 0.2
    sox -R -r 44100 -n -c 1 -b 16 s3.wav synth 20 square 150-900 vol 0.2
    sox -R -r 44100 -n -c 1 -b 16 s4.wav synth 20 sine 500:2000 vol 0.3
    gather "$part-sweeps" s1.wav s2.wav s3.wav s4.wav
    "$GEN" dyads dyads.wav 420 --seed 5
  else
    music "$part" 12 12 40 1 2 5 8 14 21 22 26 41 57 64 74
    chords "$part" 2 "C5 E5 G5" "A4 C#5 E5" "G3 B3 D4 F4" "D3 F3 A3" "E4 G4 B4" "F4 A4 C5 E5"
    sox -R -r 44100 -n -c 1 -b 16 s1.wav synth 20 triangle 120-1800 vol 0.3
    sox -R -r 44100 -n -c 1 -b 16 s2.wav synth 20 sawtooth 1200:90 vol 0.2
    sox -R -r 44100 -n -c 1 -b 16 s3.wav synth 15 sine 3000-300 synth 15 sine amod 7 40 vol 0.3
    gather "$part-sweeps" s1.wav s2.wav s3.wav
    "$GEN" dyads dyads.wav 180 --seed 6
  fi
  gather "$part-dyads" dyads.wav
  cd .. && rmdir "talk-$part"
}
SOURCES=(speech music chords sweeps dyads)
for part in talkoff heldout; do
  if [ ! -f "$part.done" ]; then
    echo "generating the $part sound..." >&2
    talkoff "$part"
    touch "$part.done"
  fi
done

SETS=(clean-40ms clean-50ms clean-70ms clean-100ms clean-250ms clean-8bit repeats-70-40ms repeats-40-40ms
      snr20dB snr10dB snr6dB snr0dB snr-3dB snr-6dB snr-6dB-40-40ms twist+4dB twist-4dB twist+8dB twist-8dB
      offset+1.5% offset-1.5% offset+3.5% offset-3.5% short-15ms short-20ms
      rate-8000 rate-16000 rate-22050 rate-44100 rate-48000 snr-6dB-8kHz snr0dB-twist-8dB snr-3dB-off+1.5%)
for part in talkoff heldout; do for src in "${SOURCES[@]}"; do SETS+=("$part-$src"); done; done

decode_ours() { "$CLI" decode "$@" | awk '{print $2}' | tr -d '\n'; }
decode_multimon() { multimon-ng -q -c -a DTMF -t wav "$1" 2>/dev/null | awk '/^DTMF:/ {print $2}' | tr -d '\n'; }

score() { python3 "$here/bench/score_keys.py" "$1" "$2"; }  # EXPECTED GOT -> "found missed extra wrong"

echo
for part in talkoff heldout; do
  printf '%s set: %.0f s\n' "$part" "$(soxi -D "$part"-*.wav | awk '{s += $1} END {print s}')"
done
printf '%-17s %4s |' "" ""
for title in "receiver (decode)" "decode --analyser" "multimon-ng -a DTMF"; do printf ' %-23s |' "$title"; done
echo
printf '%-17s %4s |' "set" "sent"
for _ in 1 2 3; do printf ' %5s %5s %5s %5s |' found miss extra wrong; done
echo
declare -A extras
for s in "${SETS[@]}"; do
  exp=$(cat "$s.expected")
  ours=$(decode_ours "$s.wav")
  analyser=$(decode_ours --analyser "$s.wav")
  theirs=$(decode_multimon "$s.wav")
  printf '%-17s %4d |' "$s" "${#exp}"
  column=0
  for got in "$ours" "$analyser" "$theirs"; do
    read -r f m e w < <(score "$exp" "$got")
    printf ' %5d %5d %5d %5d |' "$f" "$m" "$e" "$w"
    extras[${s%%-*}$column]=$(( ${extras[${s%%-*}$column]:-0} + e ))
    column=$((column + 1))
  done
  echo
  if [ "${VERBOSE:-0}" = 1 ]; then
    printf '    sent     %s\n    ours     %s\n    analyser %s\n    mmon     %s\n' "$exp" "$ours" "$analyser" "$theirs"
  fi
done

for part in talkoff heldout; do
  printf '%-17s %4s |' "$part total" ""
  for column in 0 1 2; do printf ' %5s %5s %5d %5s |' "" "" "${extras[$part$column]}" ""; done
  echo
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
