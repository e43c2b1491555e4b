#!/bin/sh
# One hour of continuous speech through the detector and the cut of long
# segments (bench_split): how many pieces the services get, the longest one,
# and whether the pieces cover the recording sample for sample. The speech
# is espeak-ng reading without pauses between words, sped up by a quarter
# and mixed with faint pink noise; it is made once and kept.
#   sh bench/measure_long_speech.sh [BUILD_DIR] [WAV]
set -eu
build=${1:-build}
wav=${2:-${TMPDIR:-/tmp}/qiravox-bench-1h-speech.wav}

if [ ! -f "$wav" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # espeak-ng speaks these words in about 75 minutes; one hour after the speed-up.
    awk 'BEGIN {
        split("the quick brown fox jumps over a lazy dog while seven quiet wizards hum about jazz in the market near the river bank today", w, " ");
        srand(7);
        for (i = 0; i < 24000; i++) printf "%s ", w[int(rand() * length(w)) + 1];
    }' > "$work/text.txt"
    espeak-ng -v en -s 260 -g 0 -f "$work/text.txt" -w "$work/raw.wav"
    sox "$work/raw.wav" -r 16000 -c 1 "$work/fast.wav" tempo 1.25
    sox "$work/fast.wav" -p synth pinknoise vol 0.05 | sox -m "$work/fast.wav" - "$wav"
fi

"$build/bench/bench_split" "$wav"
