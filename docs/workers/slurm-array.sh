#!/bin/bash
# One Slurm array task per share of the media folder: task 0 takes share
# 1/4, task 3 share 4/4. Submit with: sbatch slurm-array.sh
# A task that fails can be run again alone (sbatch --array=2 ...): it skips
# what its share already has.
#SBATCH --job-name=qiravox
#SBATCH --array=0-3
#SBATCH --cpus-per-task=1
set -eu
shares=4
exec qiravox-cli --shard "$((SLURM_ARRAY_TASK_ID + 1))/$shares" --skip-existing --parallel 2 \
    --provider doubao --format srt "${MEDIA_DIR:-/shared/media}"
