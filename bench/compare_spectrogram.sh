#!/usr/bin/env bash
# Spectrogram pictures of long files, ours against sox's spectrogram effect and ffmpeg's
# showspectrumpic, in one run: wall time and peak resident memory of each, and the ratios.
#
#   bench/compare_spectrogram.sh [BUILD_DIR]      (default: build)
#
# The sound (44.1 kHz, 16-bit, mono) is generated once into $TMPDIR: 10 minutes and 1 hour of
# key presses, a slow tone sweep and noise. All three draw 1600 columns by 512 or 513 rows: each
# peer at the height of its fast path. sox's -y must be 2^n + 1 (at 512 it takes 60 times
# longer); ffmpeg's height must be 2^n (at 513 it takes 70 times longer: 206 s for 20 s of
# sound here).
set -euo pipefail
build=${1:-build}
cli="$build/cli/dtmfscope-cli"
[ -x "$cli" ] || { echo "no $cli: build dtmfscope-cli first" >&2; exit 1; }
for tool in sox ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh --with-bench)" >&2; exit 1; }
done
work=${TMPDIR:-/tmp}/dtmfscope-spectrogram-bench
mkdir -p "$work"

# Ten minutes: a minute of keys (70 ms on, 80 ms off), sweeps and noise, repeated.
make_sound() { # seconds file
    local seconds=$1 out=$2
    [ -s "$out" ] && return
    local minute="$work/minute.wav"
    if [ ! -s "$minute" ]; then
        local parts=()
        local i=0
        for key in "697 1209" "697 1336" "770 1477" "852 1336" "941 1209" "941 1477"; do
            set -- $key
            sox -n -r 44100 -b 16 -c 1 "$work/k$i.wav" synth 0.07 sine "$1" sine "$2" vol 0.25 pad 0 0.08
            parts+=("$work/k$i.wav")
            i=$((i + 1))
        done
        sox "${parts[@]}" "$work/keys.wav" repeat 10
        sox -n -r 44100 -b 16 -c 1 "$work/sweep.wav" synth 40 sine 100-12000 vol 0.1
        sox -n -r 44100 -b 16 -c 1 "$work/noise.wav" synth 11 whitenoise vol 0.02
        sox "$work/keys.wav" "$work/sweep.wav" "$work/noise.wav" "$minute"
    fi
    sox "$minute" "$out" repeat $((seconds / 60 - 1)) trim 0 "$seconds"
}

# Runs a command under /usr/bin/time; prints "wall-seconds cpu-seconds kilobytes". CPU time
# (user + system, all threads) is printed too: on a shared machine it varies less.
measure() {
    local log="$work/time.log"
    /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$work/stderr.log" || {
        echo "failed: $*" >&2
        cat "$work/stderr.log" >&2
        exit 1
    }
    local wall cpu rss
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
        awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
    cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$log")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
    echo "$wall $cpu $rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0 ? a / b : 0) }'; }

printf '%-8s %-8s %9s %9s %9s\n' file program "wall s" "cpu s" "peak MB"
for seconds in 600 3600; do
    file="$work/sound-$seconds.wav"
    make_sound "$seconds" "$file"
    cat "$file" >/dev/null # from the page cache for everyone
    read -r ours_s ours_cpu ours_kb < <(measure "$cli" spectrogram "$file" -o "$work/ours.png" --size 1600x513)
    read -r sox_s sox_cpu sox_kb < <(measure sox "$file" -n spectrogram -x 1600 -y 513 -o "$work/sox.png")
    read -r ff_s ff_cpu ff_kb < <(measure ffmpeg -nostdin -v error -y -i "$file" \
        -lavfi showspectrumpic=s=1600x512 "$work/ffmpeg.png")
    for row in "ours $ours_s $ours_cpu $ours_kb" "sox $sox_s $sox_cpu $sox_kb" "ffmpeg $ff_s $ff_cpu $ff_kb"; do
        set -- $row
        printf '%-8s %-8s %9.2f %9.2f %9.1f\n' "${seconds}s" "$1" "$2" "$3" "$(ratio "$4" 1024)"
    done
    printf '%-8s wall: sox/ours %.1fx (goal for 1 h: >= 3), ffmpeg/ours %.1fx (goal: >= 5)\n' "${seconds}s" \
        "$(ratio "$sox_s" "$ours_s")" "$(ratio "$ff_s" "$ours_s")"
    printf '%-8s cpu:  sox/ours %.1fx, ffmpeg/ours %.1fx; ours %.1f MB (goal: <= 64)\n' "${seconds}s" \
        "$(ratio "$sox_cpu" "$ours_cpu")" "$(ratio "$ff_cpu" "$ours_cpu")" "$(ratio "$ours_kb" 1024)"
done
