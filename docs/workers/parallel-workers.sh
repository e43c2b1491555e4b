#!/bin/sh
# WORKERS workers share one media folder with GNU parallel: each takes its
# share of the files (--shard K/WORKERS), --skip-existing makes a worker run
# again after a failure do only what is not done yet. On one machine as it
# is; add --sshloginfile hosts.txt (one host per line) to spread the workers
# over those machines, each seeing the folder as a shared mount.
# Usage: parallel-workers.sh MEDIA_DIR [WORKERS]
set -eu
media=$1
workers=${2:-3}
seq "$workers" | parallel --jobs "$workers" --line-buffer \
    qiravox-cli --shard "{}/$workers" --skip-existing --parallel 2 \
    --provider doubao --format srt "$media"
