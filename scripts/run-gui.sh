#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -x build/src/ui/qiravox ]]; then
    exec build/src/ui/qiravox
fi
exec build/src/cli/qiravox-cli --help
