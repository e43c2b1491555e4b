#!/bin/sh
# What compressed upload saves, on one hour of generated speech (espeak-ng,
# looped to an hour, 16 kHz mono):
#  1. the upload encoder's CPU time per hour of audio on one core (target at
#     most 10 s) and the Ogg Opus size against the WAV (bench_opus_encode).
# The hour of speech is made once and kept in $TMPDIR.
#   sh bench/measure_upload.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
cache=${TMPDIR:-/tmp}
speech_wav=$cache/qiravox-bench-1h-speech.wav
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -f "$speech_wav" ]; then
    cat > "$work/text.txt" <<'TEXT'
Speech recognisers take compressed audio at thirty two kilobits per second
without any loss of accuracy. A lecture or a meeting often lasts longer than
an hour, and a slow uplink should still finish every upload it starts. The
quick brown fox jumps over the lazy dog while the rain in Spain stays mainly
in the plain. Numbers such as one hundred and twenty three, dates such as the
second of January, and names such as Qiravox are read out plainly.
TEXT
    espeak-ng -v en -s 165 -f "$work/text.txt" -w "$work/clip.wav"
    ffmpeg -hide_banner -loglevel error -y -stream_loop -1 -i "$work/clip.wav" -t 3600 \
        -ac 1 -ar 16000 -c:a pcm_s16le "$speech_wav"
fi

echo "== Encoding one hour of speech =="
"$build/bench/bench_opus_encode" "$speech_wav"
