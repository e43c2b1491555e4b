#!/bin/sh
# Measures bench_segment on a one-hour 16 kHz mono WAV of speech-like tone
# bursts (made once with ffmpeg): its wall time against `cat` reading the same
# file from the page cache right before, and its peak resident memory.
# Targets: at most 3 times the cat time, under 32 MB. Each is run five times
# in turn and the fastest run of each counts, which keeps other load on the
# machine from deciding the ratio.
#   sh bench/measure_segment.sh [BUILD_DIR] [WAV]
set -eu
build=${1:-build}
wav=${2:-${TMPDIR:-/tmp}/qiravox-bench-1h.wav}
bench="$build/bench/bench_segment"

if [ ! -f "$wav" ]; then
    # Bursts of a modulated 180 Hz tone, 0.9-3.4 s long, between pauses of
    # 1.3-3.8 s, over a faint noise floor.
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i \
        "aevalsrc='0.3*sin(2*PI*180*t)*(0.6+0.4*sin(2*PI*4*t))*lt(mod(t,4.7),3.4-2.5*lt(mod(t,13.1),6))+0.002*(random(0)-0.5)':s=16000:d=3600" \
        -ac 1 -ar 16000 -c:a pcm_s16le "$wav"
fi

now() { date +%s%N; }
best_cat=0
best_bench=0
for _ in 1 2 3 4 5; do
    cat "$wav" > /dev/null
    t0=$(now)
    cat "$wav" > /dev/null
    t1=$(now)
    "$bench" "$wav" > "$wav.json" 2> "$wav.err"
    t2=$(now)
    c=$((t1 - t0))
    b=$((t2 - t1))
    if [ "$best_cat" -eq 0 ] || [ "$c" -lt "$best_cat" ]; then best_cat=$c; fi
    if [ "$best_bench" -eq 0 ] || [ "$b" -lt "$best_bench" ]; then best_bench=$b; fi
done
/usr/bin/time -v -o "$wav.time" "$bench" "$wav" > "$wav.json" 2> "$wav.err"
rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$wav.time")
segments=$(grep -o '\], \[' "$wav.json" | wc -l)

awk -v c="$best_cat" -v b="$best_bench" -v rss="$rss_kb" -v n="$((segments + 1))" 'BEGIN {
    printf "cat %.3f s, bench_segment %.3f s, ratio %.2f (target <= 3), peak RSS %.1f MB (target < 32), %d segments\n",
        c / 1e9, b / 1e9, b / c, rss / 1024, n;
    if (b > 3 * c || rss >= 32 * 1024) { print "FAILED"; exit 1 }
    print "OK"
}'
