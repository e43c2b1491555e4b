#!/bin/sh
# Measures bench_segment on a one-hour 16 kHz mono WAV of speech-like tone
# bursts (made once with ffmpeg): its wall time against `cat` reading the same
# file from the page cache right before, and its peak resident memory.
# Targets: at most 3 times the cat time, under 32 MB.
#   sh bench/measure_segment.sh [BUILD_DIR] [WAV]
set -eu
build=${1:-build}
wav=${2:-${TMPDIR:-/tmp}/qiravox-bench-1h.wav}

if [ ! -f "$wav" ]; then
    # Bursts of a modulated 180 Hz tone, 0.9-3.4 s long, between pauses of
    # 0.4-1.3 s, over a faint noise floor.
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i \
        "aevalsrc='0.3*sin(2*PI*180*t)*(0.6+0.4*sin(2*PI*4*t))*lt(mod(t,4.7),3.4-2.5*lt(mod(t,13.1),6))+0.002*(random(0)-0.5)':s=16000:d=3600" \
        -ac 1 -ar 16000 -c:a pcm_s16le "$wav"
fi

now() { date +%s.%N; }
cat "$wav" > /dev/null
t0=$(now)
cat "$wav" > /dev/null
t1=$(now)
/usr/bin/time -v -o "$wav.time" "$build/bench/bench_segment" "$wav" > "$wav.json" 2> "$wav.err"
t2=$(now)

rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$wav.time")
awk -v c0="$t0" -v c1="$t1" -v b1="$t2" -v inner="$(cat "$wav.err")" -v rss="$rss_kb" \
    -v segs="$(grep -o '\], \[' "$wav.json" | wc -l)" 'BEGIN {
    cat_s = c1 - c0; run_s = b1 - c1;
    printf "cat %.3f s, bench_segment %.3f s (detection %.3f s), ratio %.2f, peak RSS %.1f MB, %d segments\n",
        cat_s, run_s, inner, run_s / cat_s, rss / 1024, segs + 1;
    if (run_s > 3 * cat_s || rss >= 32 * 1024) { print "FAILED"; exit 1 }
    print "OK"
}'
