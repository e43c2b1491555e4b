#!/bin/sh
# What compressed upload saves, on one hour of generated speech (espeak-ng,
# looped to an hour, 16 kHz mono):
#  1. the upload encoder's CPU time per hour of audio on one core (target at
#     most 10 s) and the Ogg Opus size against the WAV (bench_opus_encode);
#  2. the bytes each service's requests carry per hour, compressed against
#     WAV (target at most 1/6; bench_upload_bytes);
#  3. the end-to-end time of the hour through qiravox-cli and a Doubao
#     stand-in that receives at 2 Mbit/s (slow_line_server), compressed
#     against WAV in one run (target at most 0.2). The WAV run takes about
#     ten minutes.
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

echo "== Bytes sent per hour of speech =="
"$build/bench/bench_upload_bytes" "$speech_wav"

echo "== One hour through a 2 Mbit/s line (Doubao flash, qiravox-cli end to end) =="
"$build/bench/slow_line_server" "$work/port" 250000 2> "$work/line.log" &
line_pid=$!
trap 'kill $line_pid 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s "$work/port" ]; do sleep 0.1; done
port=$(cat "$work/port")
mkdir -p "$work/run/runtime"
cp "$speech_wav" "$work/run/speech.wav"
printf '{"doubao_app_id":"app","doubao_access_token":"token"}' > "$work/run/cloud_asr_config.json"
for upload in compressed wav; do
    start=$(date +%s.%N)
    (cd "$work/run" && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR="$work/run/runtime" \
        QIRAVOX_DOUBAO_URL="http://127.0.0.1:$port" "$build/src/cli/qiravox-cli" \
        --provider 豆包语音 --format SRT --upload "$upload" --quiet speech.wav)
    end=$(date +%s.%N)
    echo "$upload: $(echo "$end - $start" | bc) s"
    echo "$(echo "$end - $start" | bc)" > "$work/$upload.time"
done
echo "compressed / wav: $(echo "scale=3; $(cat "$work/compressed.time") / $(cat "$work/wav.time")" | bc) (target <= 0.2)"
echo "bodies received (bytes, seconds):"
cat "$work/line.log"
