#!/bin/sh
# Throughput of the segment-wise services against a local stand-in that
# answers every request after 300 ms (bench/segment_stub_server, Tencent's
# wire format), through qiravox-cli:
#  1. one hour of generated speech bursts (3 s of tone, 4.5 s of silence:
#     480 segments) with --parallel N (default 4): the recognition's wall
#     time (first request to last answer) against the sequential bound
#     (segments x 0.3 s), target at most 0.3 at N = 4; the most requests the
#     stand-in saw at once; the CLI's peak resident memory.
#  2. a batch of three 20-minute AAC files: the batch's wall time against
#     the sum of its parts (each file's extraction, timed with the same
#     ffmpeg command, plus each file's recognition as the stand-in saw it),
#     and the time a full overlap would give (the first extraction plus every
#     recognition). Segmentation and writing are in the batch, not the parts.
# SEQUENTIAL=1 also runs part 1 with --parallel 1 (about 2.5 minutes).
#   sh bench/measure_parallel.sh [BUILD_DIR] [N]
set -eu
build=$(cd "${1:-build}" && pwd)
n=${2:-4}
delay_ms=300
cache=${TMPDIR:-/tmp}
hour_wav=$cache/qiravox-bench-1h-bursts.wav
part_m4a=$cache/qiravox-bench-20min-bursts.m4a
work=$(mktemp -d)
stub_pid=
cleanup() {
    if [ -n "$stub_pid" ]; then kill "$stub_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

bursts="aevalsrc='0.3*sin(2*PI*220*t)*lt(mod(t,7.5),3)':s=16000"
[ -f "$hour_wav" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$bursts:d=3600" \
    -ac 1 -ar 16000 -c:a pcm_s16le "$hour_wav"
[ -f "$part_m4a" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$bursts:d=1200" \
    -ac 2 -ar 44100 -c:a aac -b:a 128k "$part_m4a"

# Starts a fresh stand-in whose answers are logged to $work/$1.log.
start_stub() {
    if [ -n "$stub_pid" ]; then kill "$stub_pid"; wait "$stub_pid" 2>/dev/null || true; fi
    rm -f "$work/port"
    "$build/bench/segment_stub_server" "$work/port" "$work/$1.log" "$delay_ms" &
    stub_pid=$!
    while [ ! -s "$work/port" ]; do sleep 0.1; done
    QIRAVOX_TENCENT_URL="http://127.0.0.1:$(cat "$work/port")"
    export QIRAVOX_TENCENT_URL
}

cat > "$work/cloud_asr_config.json" <<JSON
{"tencent_secretid": "bench-id", "tencent_secretkey": "bench-key"}
JSON
cli="$build/src/cli/qiravox-cli"

# qiravox-cli LABEL PARALLEL MEDIA...: runs it in $work, timed.
run_cli() {
    label=$1 parallel=$2
    shift 2
    (cd "$work" && /usr/bin/time -v -o "$work/$label.time" "$cli" --provider 腾讯云 \
        --model 16k_zh --format 'TXT(带时间轴)' --parallel "$parallel" "$@" \
        > "$work/$label.run" 2>&1) || { cat "$work/$label.run"; exit 1; }
}

# The recognition of the one-hour file with N requests in flight.
hour() {
    label=hour-$1
    start_stub "$label"
    cp "$hour_wav" "$work/hour.wav"
    run_cli "$label" "$1" hour.wav
    rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$label.time")
    awk -v n="$1" -v d="$delay_ms" -v rss="$rss_kb" '
        NR == 1 || $1 < first { first = $1 }
        $2 > last { last = $2 }
        $4 > most { most = $4 }
        END {
            bound = NR * d / 1000; wall = (last - first) / 1000
            printf "one hour, --parallel %d: %d segments, recognition %.1f s, sequential bound %.1f s, ratio %.3f; at most %d in flight; peak RSS %d MiB\n", n, NR, wall, bound, wall / bound, most, rss / 1024
        }' "$work/$label.log"
    rm -f "$work/hour.wav" "$work/hour_with_time.txt"
}

hour "$n"
if [ "${SEQUENTIAL:-0}" = 1 ]; then hour 1; fi

# Three files: the batch against the sum of its parts.
for f in a b c; do cp "$part_m4a" "$work/$f.m4a"; done
extract_sum=0
for f in a b c; do
    t0=$(date +%s.%N)
    ffmpeg -hide_banner -loglevel error -y -i "$work/$f.m4a" -ac 1 -ar 16000 -vn "$work/x.wav"
    t1=$(date +%s.%N)
    extract_sum=$(echo "$extract_sum + $t1 - $t0" | bc)
    [ -n "${extract_first:-}" ] || extract_first=$(echo "$t1 - $t0" | bc)
done
rm -f "$work/x.wav"
start_stub batch
t0=$(date +%s.%N)
run_cli batch "$n" a.m4a b.m4a c.m4a
t1=$(date +%s.%N)
batch_wall=$(echo "$t1 - $t0" | bc)
# Each file's recognition: from its first request to its last answer. The
# answers are logged in the order they go out, a few segments apart at most;
# the segment numbers start again with each file.
awk -v wall="$batch_wall" -v ext="$extract_sum" -v ext1="$extract_first" '
    seen && $3 + 20 < top { sum += last - first; first = $1; last = 0; top = 0 }
    !seen { first = $1; seen = 1 }
    $1 < first { first = $1 }
    $2 > last { last = $2 }
    $3 > top { top = $3 }
    END {
        sum += last - first; rec = sum / 1000; parts = rec + ext
        printf "three 20-minute files, --parallel '"$n"': batch %.1f s; parts %.1f s (extraction %.1f s + recognition %.1f s); ratio %.3f; full overlap would give %.1f s (the first extraction + every recognition)\n", wall, parts, ext, rec, wall / parts, ext1 + rec
    }' "$work/batch.log"
