#!/usr/bin/env bash
# The DTMF receiver on real lines: `dtmfscope-cli decode`, multimon-ng and spandsp's receiver
# (bench/spandsp_dtmf) side by side on keys sent through voice codecs, and on talk-off sound
# through codecs and through a telephone line. Everything is made here from Debian packages:
#   - keys: 16 keys per clip (the keypad in a shuffled order), 3 clips per condition, tones and
#     gaps of 100/100 and 50/50 ms, 8 kHz, through G.711 u/A-law, G.726 32/16k, G.722, Opus
#     24/12/6k, Speex 15/8k, MP3 8k (ffmpeg); GSM 06.10, AMR-NB 4.75/12.2k (sox); AMR-WB 12.65k
#     (bench/amrwb_roundtrip over vo-amrwbenc and opencore-amrwb); G.729A with and without
#     silence suppression (bench/g729_roundtrip over bcg729); G.723.1 (ffmpeg); band-limited noise (300-3400 Hz) at 10 dB SNR before GSM and AMR-NB; u-law with
#     lost 20 ms packets left silent;
#   - talk-off: recorded speech (Asterisk's prompts), espeak-ng and flite voices and recorded
#     music (Wesnoth's orchestral tracks) through GSM and AMR-NB; the same music, and orchestral
#     and piano renderings of OpenTTD's MIDI tunes (MuseScore's soundfont), through a telephone
#     line: 300-3400 Hz, 8 kHz, u-law.
# Every set has two parts: "tuning", the one the receiver was tuned on, and "heldout", made the
# same way from other seeds, key orders, voices, recordings and tracks, never looked at while
# tuning. Two more parts are talk-off only, music of other kinds from packages the first two
# never used, through the same line and codecs: "fresh", Warzone 2100's and FreeOrion's game
# tracks (electronic music with drums and synthesised tones), and "untouched", Hedgewars' and
# LinCity-NG's, kept for a last measurement after any tuning. Prints per part a table of keys
# found of 48 and extra or wrong keys per condition and decoder, and the keys each decoder gave
# in each talk-off material.
#
#   bench/compare_codecs.sh [BUILD_DIR]
#   CORPUS=DIR keeps the sound in DIR and reuses it; PARTS="tuning heldout fresh untouched" (the
#   default);
#   VERBOSE=1 prints the sequences that are not exact.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
CLI=$build/cli/dtmfscope-cli
GEN=$build/bench/dtmf_corpus
SPANDSP=$build/bench/spandsp_dtmf
G729=$build/bench/g729_roundtrip
AMRWB=$build/bench/amrwb_roundtrip
for tool in "$CLI" "$GEN" "$SPANDSP" "$G729" "$AMRWB"; do
  [ -x "$tool" ] || { echo "$tool not found (build with -DDTMF_BUILD_BENCH=ON after scripts/install-deps.sh --with-bench)" >&2; exit 2; }
done
"$here/scripts/install-deps.sh" --with-bench >&2
SOUNDFONT=/usr/share/sounds/sf3/MuseScore_General_Lite.sf3
WESNOTH=/usr/share/games/wesnoth/1.16/data/core/music
OPENMSX=/usr/share/games/openttd/baseset/openmsx
WARZONE=/usr/share/games/warzone2100/music
FREEORION=/usr/share/games/freeorion/default/data/sound
HEDGEWARS=/usr/share/games/hedgewars/Data/Music
LINCITY=/usr/share/games/lincity-ng/music
PARTS=${PARTS:-tuning heldout fresh untouched}

if [ -n "${CORPUS:-}" ]; then
  mkdir -p "$CORPUS"; work=$(cd "$CORPUS" && pwd)
else
  work=$(mktemp -d /tmp/dtmf-codecs.XXXXXX); trap 'rm -rf "$work"' EXIT
fi
cd "$work"
KEYPAD="123A456B789C*0#D"

# --- codecs: CODEC IN.wav OUT.wav, both 8 kHz 16-bit mono -------------------------------------
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
codec() {
  local name=$1 in=$2 out=$3 t="tmp-$$"
  case $name in
    pcm)        cp "$in" "$out" ;;
    ulaw|alaw)  sox "$in" -e "${name:0:1}-law" -b 8 "$t.wav"; sox "$t.wav" -e signed -b 16 "$out" ;;
    g726-32k|g726-16k)
                ff -i "$in" -c:a g726 -b:a "${name#g726-}" "$t.wav"; ff -i "$t.wav" -c:a pcm_s16le "$out" ;;
    g722)       ff -i "$in" -ar 16000 -c:a g722 -f g722 "$t.g722"; ff -f g722 -i "$t.g722" -ar 8000 -c:a pcm_s16le "$out" ;;
    opus-*)     ff -i "$in" -c:a libopus -b:a "${name#opus-}" "$t.opus"; ff -i "$t.opus" -ar 8000 -c:a pcm_s16le "$out" ;;
    speex-15k)  ff -i "$in" -c:a libspeex -cbr_quality 8 "$t.spx"; ff -i "$t.spx" -ar 8000 -c:a pcm_s16le "$out" ;;
    speex-8k)   ff -i "$in" -c:a libspeex -cbr_quality 4 "$t.spx"; ff -i "$t.spx" -ar 8000 -c:a pcm_s16le "$out" ;;
    mp3-8k)     ff -i "$in" -c:a libmp3lame -b:a 8k "$t.mp3"; ff -i "$t.mp3" -ar 8000 -c:a pcm_s16le "$out" ;;
    gsm)        sox "$in" "$t.gsm"; sox "$t.gsm" -b 16 "$out" ;;
    amrnb-4.75k) sox "$in" -C 0 "$t.amr-nb"; sox "$t.amr-nb" -b 16 "$out" ;;
    amrnb-12.2k) sox "$in" -C 7 "$t.amr-nb"; sox "$t.amr-nb" -b 16 "$out" ;;
    amrwb-12.65k) sox "$in" -r 16000 -t raw - | "$AMRWB" | sox -t raw -r 16000 -e signed -b 16 -c 1 - -r 8000 "$out" ;;
    g729a|g729a-vad)
                sox "$in" -t raw - | "$G729" $([ "$name" = g729a-vad ] && echo --vad) |
                  sox -t raw -r 8000 -e signed -b 16 -c 1 - "$out" ;;
    g723.1)     ff -i "$in" -c:a g723_1 -b:a 6.3k -f g723_1 "$t.tco"; ff -f g723_1 -i "$t.tco" -c:a pcm_s16le "$out" ;;
    ulaw-loss)  sox "$in" -t ul "$t.ul"; lose "$t.ul" "$t-lost.ul" "$4"
                sox -t ul -r 8000 -c 1 "$t-lost.ul" -e signed -b 16 "$out" ;;
    *) echo "unknown codec $name" >&2; exit 2 ;;
  esac
  rm -f "$t".* "$t"-*
}
# lose IN OUT SEED: 20 ms packets of raw 8 kHz u-law lost at random (3 %), left silent.
lose() {
  python3 - "$@" <<'PY'
import random, sys
src, dst, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(seed)
data = bytearray(open(src, "rb").read())
for at in range(0, len(data), 160):
    if random.random() < 0.03:
        data[at:at + 160] = b"\xff" * len(data[at:at + 160])   # u-law silence
open(dst, "wb").write(bytes(data))
PY
}

# --- keys --------------------------------------------------------------------------------------
# The conditions: NAME CODEC [dtmf_corpus options for the clean clip].
CONDITIONS=(
  "G.711 u-law|ulaw" "G.711 A-law|alaw" "G.726 32k|g726-32k" "G.726 16k|g726-16k" "G.722|g722"
  "Opus 24k|opus-24k" "Opus 12k|opus-12k" "Opus 6k|opus-6k" "Speex 15k|speex-15k" "Speex 8k|speex-8k"
  "MP3 8k|mp3-8k" "GSM 06.10|gsm" "AMR-NB 4.75k|amrnb-4.75k" "AMR-NB 12.2k|amrnb-12.2k"
  "AMR-WB 12.65k|amrwb-12.65k" "G.729A|g729a" "G.729A + VAD|g729a-vad" "G.723.1 6.3k|g723.1"
  "noise 10 dB, GSM|gsm|--snr 10 --band 300-3400" "noise 10 dB, AMR-NB 4.75k|amrnb-4.75k|--snr 10 --band 300-3400"
  "u-law, 3 % lost|ulaw-loss"
)
shuffled() {  # SEED: the keypad in an order of its own
  python3 -c "import random, sys; random.seed(int(sys.argv[1])); k = list(sys.argv[2]); random.shuffle(k); print(''.join(k))" "$1" "$KEYPAD"
}
# clip PART CONDITION-INDEX TIMING CLIP: makes keys-....wav and .expected once.
clip() {
  local part=$1 c=$2 ms=$3 n=$4
  local IFS='|'; read -r title name options <<<"${CONDITIONS[$c]}"; unset IFS
  local base=$part-$name${options:+-noise}-$ms-$n
  [ -f "$base.wav" ] && return
  local seed=$(( ($([ "$part" = heldout ] && echo 5000 || echo 1000)) + 100 * c + 10 * n + ms ))
  local keys; keys=$(shuffled "$seed")
  # shellcheck disable=SC2086
  "$GEN" keys "clean-$base.wav" "$keys" --tone "$ms" --gap "$ms" --rate 8000 --seed "$seed" ${options:-}
  codec "$name" "clean-$base.wav" "$base.wav" "$seed"
  rm -f "clean-$base.wav"
  printf '%s\n' "$keys" > "$base.expected"
}

# --- talk-off ----------------------------------------------------------------------------------
# line IN OUT: a telephone line: 300-3400 Hz, 8 kHz, u-law, back to 16-bit.
line() { sox "$1" -r 8000 -c 1 -e u-law -b 8 "tmp-line.wav" sinc 300-3400 gain -n -6; sox "tmp-line.wav" -e signed -b 16 "$2"; rm -f tmp-line.wav; }
# gather OUT FILES...: one 8 kHz mono WAV, each file at -6 dBFS peak.
gather() {
  local out=$1 f i=0; shift
  for f in "$@"; do sox -R "$f" -r 8000 -c 1 -b 16 "g-$i.wav" gain -n -6 2>/dev/null; i=$((i + 1)); done
  sox -R $(seq -f 'g-%g.wav' 0 $((i - 1))) "$out"; rm -f g-*.wav
}
# MIDI tunes rendered by fluidsynth; ORCHESTRA as written, or every melodic channel a piano.
render() {  # MID OUT.wav piano|orchestra
  local mid=$1
  if [ "$3" = piano ]; then
    python3 - "$mid" tmp-piano.mid <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
# Program changes (0xCn p) to the acoustic grand piano, drums (channel 10) left alone; a running
# status cannot hold a program change's data byte at a place this scan looks at.
i = data.find(b"MTrk")
while i >= 0:
    length = int.from_bytes(data[i + 4:i + 8], "big"); j, end, status = i + 8, i + 8 + length, 0
    while j < end:
        while data[j] & 0x80: j += 1          # delta time
        j += 1
        b = data[j]
        if b == 0xFF:
            k = j + 2; ln = 0
            while True:
                ln = (ln << 7) | (data[k] & 0x7F)
                if not data[k] & 0x80: break
                k += 1
            j = k + 1 + ln; continue
        if b in (0xF0, 0xF7):
            k = j + 1; ln = 0
            while True:
                ln = (ln << 7) | (data[k] & 0x7F)
                if not data[k] & 0x80: break
                k += 1
            j = k + 1 + ln; continue
        if b & 0x80: status = b; j += 1
        kind = status & 0xF0
        if kind == 0xC0 and status & 0x0F != 9: data[j] = 0
        j += 1 if kind in (0xC0, 0xD0) else 2
    i = data.find(b"MTrk", end)
open(sys.argv[2], "wb").write(data)
PY
    mid=tmp-piano.mid
  fi
  fluidsynth -ni -g 0.5 -F "$2" -r 22050 "$SOUNDFONT" "$mid" >/dev/null 2>&1
  rm -f tmp-piano.mid
}
talkoff() {  # PART, in a folder of its own so that the parts can be made side by side
  local part=$1 f voice n=0 tracks=() tunes=() asterisk voices
  mkdir -p "work-$part" && cd "work-$part"
  if [ "$part" = tuning ]; then
    asterisk=/usr/share/asterisk/sounds/en_US_f_Allison; voices=(en en-us de fr es ru ru+f3 en+f2); flites=(kal awb slt)
  else
    asterisk=/usr/share/asterisk/sounds/ru_RU_f_IvrvoiceRU; voices=(it pl nl pt-br uk ru+m2 en-gb-x-rp sv); flites=(rms kal16)
  fi
  # Tracks and tunes alternate between the parts, in name order.
  for f in "$WESNOTH"/*.ogg; do
    n=$((n + 1)); [ $(( n % 2 )) -eq $([ "$part" = tuning ] && echo 0 || echo 1) ] && tracks+=("$f")
  done
  n=0
  for f in "$OPENMSX"/*.mid; do
    n=$((n + 1)); [ $(( n % 2 )) -eq $([ "$part" = tuning ] && echo 0 || echo 1) ] && tunes+=("$f")
  done
  # Recorded speech: the prompts, 40 minutes at most.
  mapfile -t prompts < <(find -L "$asterisk" -name '*.wav' | sort | head -1200)
  gather "src-$part-recorded-speech.wav" "${prompts[@]}"
  sox "src-$part-recorded-speech.wav" tmp.wav trim 0 2400 && mv tmp.wav "src-$part-recorded-speech.wav"
  n=0
  for voice in "${voices[@]}"; do
    n=$((n + 1))
    if [[ $voice == ru* || $voice == uk* ]]; then
      text=$(printf 'Здравствуйте, вы позвонили в справочную службу. Наберите добавочный номер или дождитесь ответа оператора. Один, два, три, четыре, пять, шесть, семь, восемь, девять, ноль. Спасибо за ожидание, ваш звонок очень важен для нас. %.0s' 1 2 3)
    else
      text=$(dd if=/usr/share/common-licenses/$([ "$part" = tuning ] && echo GPL-3 || echo Apache-2.0) iflag=skip_bytes,count_bytes skip=$((n * 1500)) count=1400 status=none)
    fi
    espeak-ng -v "$voice" -s $((140 + 10 * n)) -p $((30 + 7 * n)) -w "v-$n.wav" "$text" 2>/dev/null
  done
  for voice in "${flites[@]}"; do
    dd if=/usr/share/common-licenses/MPL-2.0 iflag=skip_bytes,count_bytes skip=$((${#voice} * 3000)) count=2000 status=none > f.txt
    flite -voice "$voice" -f f.txt -o "v-$voice.wav" 2>/dev/null
  done
  gather "src-$part-synthetic-speech.wav" v-*.wav; rm -f v-*.wav f.txt
  gather "src-$part-orchestral-tracks.wav" "${tracks[@]}"
  n=0
  for f in "${tunes[@]}"; do
    render "$f" "m-o-$n.wav" orchestra; render "$f" "m-p-$n.wav" piano; n=$((n + 1))
  done
  gather "src-$part-midi-orchestra.wav" m-o-*.wav; gather "src-$part-midi-piano.wav" m-p-*.wav; rm -f m-*.wav
  # What each material goes through.
  for f in recorded-speech synthetic-speech orchestral-tracks; do
    codec gsm "src-$part-$f.wav" "talk-$part-$f-gsm.wav"
    codec amrnb-4.75k "src-$part-$f.wav" "talk-$part-$f-amrnb-4.75k.wav"
    codec amrnb-12.2k "src-$part-$f.wav" "talk-$part-$f-amrnb-12.2k.wav"
  done
  for f in orchestral-tracks midi-orchestra midi-piano; do line "src-$part-$f.wav" "talk-$part-$f-line.wav"; done
  mv talk-"$part"-*.wav .. && cd .. && rm -rf "work-$part"
}

game_tracks() {  # PART FILE...: game tracks (Opus and Ogg, which sox does not all read: ffmpeg decodes)
  local part=$1 f i=0; shift
  mkdir -p "work-$part" && cd "work-$part"
  for f in "$@"; do
    ff -i "$f" -ar 8000 -ac 1 "d-$i.wav" && sox -R "d-$i.wav" -b 16 "g-$i.wav" gain -n -6 2>/dev/null
    rm -f "d-$i.wav"; i=$((i + 1))
  done
  sox -R $(seq -f 'g-%g.wav' 0 $((i - 1))) src.wav; rm -f g-*.wav
  codec gsm src.wav "talk-$part-game-tracks-gsm.wav"
  codec amrnb-4.75k src.wav "talk-$part-game-tracks-amrnb-4.75k.wav"
  codec amrnb-12.2k src.wav "talk-$part-game-tracks-amrnb-12.2k.wav"
  line src.wav "talk-$part-game-tracks-line.wav"
  mv talk-"$part"-*.wav .. && cd .. && rm -rf "work-$part"
}
fresh() {
  local tracks
  mapfile -t tracks < <(find "$WARZONE" -name '*.opus' | sort; echo "$FREEORION/artificial_intelligence_v3.ogg")
  game_tracks fresh "${tracks[@]}"
}
untouched() {
  local tracks
  mapfile -t tracks < <(find "$HEDGEWARS" "$LINCITY" -name '*.ogg' | sort)
  game_tracks untouched "${tracks[@]}"
}

# --- decoders ----------------------------------------------------------------------------------
dec_multimon() { multimon-ng -q -c -a DTMF -t wav "$1" 2>/dev/null | awk '/^DTMF:/ {print $2}' | tr -d '\n'; }
dec_spandsp() { "$SPANDSP" "$1" | tr -d '\n' | tr 'abcd' 'ABCD'; }
dec_ours() { "$CLI" decode "$1" | awk '{print $2}' | tr -d '\n'; }
DECODERS=(multimon spandsp ours)
score() { python3 "$here/bench/score_keys.py" "$1" "$2"; }  # EXPECTED GOT -> "found missed extra wrong"

for part in $PARTS; do
  if [ "$part" = fresh ] || [ "$part" = untouched ]; then
    if [ ! -f "$part.done" ]; then
      echo "making the $part talk-off sound..." >&2
      "$part" && touch "$part.done"
    fi
  elif [ ! -f "$part.done" ]; then
    echo "making the $part keys..." >&2
    for c in "${!CONDITIONS[@]}"; do for ms in 100 50; do for n in 1 2 3; do clip "$part" "$c" "$ms" "$n"; done; done; done
    echo "making the $part talk-off sound..." >&2
    talkoff "$part"
    touch "$part.done"
  fi
done

for part in $PARTS; do
  if [ "$part" = tuning ] || [ "$part" = heldout ]; then
  echo
  echo "== $part part: keys found of 48 (+ extra or wrong) =="
  printf '%-28s %5s | %-11s %-11s %-11s\n' condition ms multimon-ng spandsp decode
  declare -A total=() totalBad=()
  for c in "${!CONDITIONS[@]}"; do
    IFS='|' read -r title name options <<<"${CONDITIONS[$c]}"
    for ms in 100 50; do
      declare -A found=() bad=()
      for n in 1 2 3; do
        base=$part-$name${options:+-noise}-$ms-$n; exp=$(cat "$base.expected")
        for d in "${DECODERS[@]}"; do
          got=$(dec_$d "$base.wav")
          read -r f _ e w < <(score "$exp" "$got"); b=$((e + w))
          found[$d]=$(( ${found[$d]:-0} + f )); bad[$d]=$(( ${bad[$d]:-0} + b ))
          if [ "${VERBOSE:-0}" = 1 ] && [ "$got" != "$exp" ]; then echo "    $base $d: sent $exp got $got"; fi
        done
      done
      printf '%-28s %5s |' "$title" "$ms"
      for d in "${DECODERS[@]}"; do
        printf ' %-11s' "${found[$d]}$([ "${bad[$d]}" -gt 0 ] && echo " +${bad[$d]}")"
        total[$d]=$(( ${total[$d]:-0} + found[$d] )); totalBad[$d]=$(( ${totalBad[$d]:-0} + bad[$d] ))
      done
      echo
      unset found bad
    done
  done
  printf '%-28s %5s |' "all of $(( ${#CONDITIONS[@]} * 2 * 48 ))" ""
  for d in "${DECODERS[@]}"; do printf ' %-11s' "${total[$d]} +${totalBad[$d]}"; done
  echo
  unset total totalBad
  fi
  echo
  echo "== $part part: talk-off, keys reported =="
  printf '%-42s %7s | %-11s %-11s %-11s\n' material seconds multimon-ng spandsp decode
  for f in talk-"$part"-*.wav; do
    printf '%-42s %7.0f |' "${f#talk-$part-}" "$(soxi -D "$f")"
    for d in "${DECODERS[@]}"; do got=$(dec_$d "$f"); printf ' %-11s' "${#got}${got:+ ($got)}"; done
    echo
  done
done
