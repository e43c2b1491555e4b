#!/bin/sh
# Times the transcript alignment (bench_align) on every case shape of
# make_align_case.py at 10,000, 30,000 and 100,000 characters. Targets: under
# 0.5 s at 30,000 and under 2 s at 100,000 for every shape. Each case runs
# three times and the fastest run counts, which keeps other load on the
# machine from deciding; wall-clock and CPU seconds are both shown.
#   sh bench/measure_align.sh [BUILD_DIR] [CASE_DIR]
set -eu
build=${1:-build}
cases=${2:-${TMPDIR:-/tmp}/qiravox-align-cases}
here=$(dirname "$0")
mkdir -p "$cases"

printf '%-10s %8s %10s %10s %6s\n' shape chars wall_s cpu_s target
status=0
for shape in natural filler separator repeated unrelated longer shorter; do
    for chars in 10000 30000 100000; do
        case_file="$cases/$shape-$chars.json"
        [ -f "$case_file" ] || python3 "$here/make_align_case.py" "$chars" "$case_file" --shape "$shape"
        best=""
        for _ in 1 2 3; do
            times=$("$build/bench/bench_align" "$case_file" 2>&1 > /dev/null | tail -n 1)
            best=$(printf '%s\n%s\n' "$best" "$times" | awk 'NF == 2' | sort -n | head -n 1)
        done
        target=-
        [ "$chars" -eq 30000 ] && target=0.5
        [ "$chars" -eq 100000 ] && target=2
        line=$(echo "$best" | awk -v s="$shape" -v n="$chars" -v t="$target" '{
            verdict = (t != "-" && $1 >= t) ? "  FAILED" : "";
            printf "%-10s %8d %10.3f %10.3f %6s%s", s, n, $1, $2, t, verdict }')
        echo "$line"
        case "$line" in *FAILED) status=1 ;; esac
    done
done
exit $status
