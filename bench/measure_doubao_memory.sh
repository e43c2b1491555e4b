#!/bin/sh
# Peak resident memory of recognising a one-hour 16 kHz mono WAV (115 MB)
# through the Doubao flash route against a local stand-in of the service
# (bench/doubao_stub_server). Target: under 1.5 times the WAV's size.
# Measures qiravox-cli (--provider 豆包语音 --format SRT, in a temporary
# working directory holding the settings file) when it is built, otherwise
# bench_doubao_memory, which calls DoubaoASR::transcribe_file the same way.
#   sh bench/measure_doubao_memory.sh [BUILD_DIR] [WAV]
set -eu
build=$(cd "${1:-build}" && pwd)
wav=${2:-${TMPDIR:-/tmp}/qiravox-bench-doubao-1h.wav}
work=$(mktemp -d)
stub_pid=
cleanup() {
    if [ -n "$stub_pid" ]; then kill "$stub_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f "$wav" ]; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i \
        "aevalsrc='0.3*sin(2*PI*180*t)*lt(mod(t,3),2.2)':s=16000:d=3600" \
        -ac 1 -ar 16000 -c:a pcm_s16le "$wav"
fi

"$build/bench/doubao_stub_server" "$work/port" 2> "$work/stub.log" &
stub_pid=$!
while [ ! -s "$work/port" ]; do sleep 0.1; done
QIRAVOX_DOUBAO_URL="http://127.0.0.1:$(cat "$work/port")"
export QIRAVOX_DOUBAO_URL

cli="$build/src/cli/qiravox-cli"
if [ -x "$cli" ]; then
    what="qiravox-cli"
    # A dummy token: with no reachable credential store the file's value is used.
    cat > "$work/cloud_asr_config.json" <<JSON
{"doubao_app_id": "bench-app", "doubao_access_token": "bench-token", "doubao_service_mode": "极速版"}
JSON
    cp "$wav" "$work/hour.wav"
    (cd "$work" && /usr/bin/time -v -o "$work/time" "$cli" --provider 豆包语音 --format SRT \
        hour.wav > "$work/run.log" 2>&1) || { cat "$work/run.log"; exit 1; }
    [ -s "$work/hour.srt" ] || { echo "no SRT written"; cat "$work/run.log"; exit 1; }
else
    what="bench_doubao_memory (qiravox-cli not built)"
    /usr/bin/time -v -o "$work/time" "$build/bench/bench_doubao_memory" "$wav" > "$work/run.log"
fi

rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
wav_bytes=$(stat -c %s "$wav")
echo "$what: peak RSS $((rss_kb / 1024)) MiB for a WAV of $((wav_bytes / 1048576)) MiB"
awk -v r="$rss_kb" -v w="$wav_bytes" 'BEGIN {
    ratio = r * 1024 / w
    printf "ratio %.2f (target < 1.50): %s\n", ratio, (ratio < 1.5 ? "PASS" : "FAIL")
    exit (ratio < 1.5 ? 0 : 1)
}'
