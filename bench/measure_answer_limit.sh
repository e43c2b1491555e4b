#!/bin/sh
# Answers from a service are bounded: qiravox-cli recognising a short WAV
# through the Doubao flash route (the largest answer limit, 32 MB) against a
# local stand-in (bench/doubao_stub_server) that
#   1. sends a two-hour answer of fast speech with word timestamps
#      (bench/make_doubao_answer.py): it must be taken whole;
#   2. sends an answer that never ends: the file must fail at the limit.
# Prints the peak resident memory of each run. Target: under 300 MB.
#   sh bench/measure_answer_limit.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/qiravox-cli"
work=$(mktemp -d)
stub_pid=
cleanup() {
    if [ -n "$stub_pid" ]; then kill "$stub_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=300:duration=3" \
    -ac 1 -ar 16000 -c:a pcm_s16le "$work/clip.wav"
python3 "$here/make_doubao_answer.py" 7200 "$work/two-hours.json"
cat > "$work/cloud_asr_config.json" <<JSON
{"doubao_app_id": "bench-app", "doubao_access_token": "bench-token", "doubao_service_mode": "极速版"}
JSON

# run NAME STUB_ARGS...: one recognition; prints the peak RSS in MiB.
run() {
    name=$1
    shift
    rm -f "$work/port"
    "$build/bench/doubao_stub_server" "$work/port" "$@" 2> "$work/stub.log" &
    stub_pid=$!
    while [ ! -s "$work/port" ]; do sleep 0.1; done
    (cd "$work" && QIRAVOX_DOUBAO_URL="http://127.0.0.1:$(cat "$work/port")" \
        DBUS_SESSION_BUS_ADDRESS= /usr/bin/time -v -o "$work/time" "$cli" \
        --provider 豆包语音 --format SRT clip.wav > "$work/$name.log" 2>&1) || true
    kill "$stub_pid" 2>/dev/null || true
    wait "$stub_pid" 2>/dev/null || true
    stub_pid=
    rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
    echo "$name: peak RSS $((rss_kb / 1024)) MiB"
    awk -v r="$rss_kb" 'BEGIN { exit (r < 300 * 1024 ? 0 : 1) }' || {
        echo "FAIL: over 300 MB"; exit 1; }
}

echo "two-hour answer: $(stat -c %s "$work/two-hours.json") bytes"
run two-hours --file "$work/two-hours.json"
grep -q '^\[DONE\]' "$work/two-hours.log" || { echo "FAIL: not taken"; cat "$work/two-hours.log"; exit 1; }
echo "  cues written: $(grep -c -- ' --> ' "$work/clip.srt")"
run endless --endless
grep -F '[FAIL] clip.wav：应答超过 32 MB 上限，已中止接收' "$work/endless.log" ||
    { echo "FAIL: no limit"; cat "$work/endless.log"; exit 1; }
echo PASS
