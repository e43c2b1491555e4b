#!/usr/bin/env bash
# Installs what is missing, builds, checks that the core compiles for Windows
# and that the Debian package installs cleanly, and runs every test. The
# credential-store tests need a Secret Service: an unlocked gnome-keyring on a
# private D-Bus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Line tables only: a crash's backtrace still names functions, files and
# lines, and the build takes a fifth less than with full debug information.
scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
scripts/check-windows-build.sh
scripts/check-package.sh build
export QT_QPA_PLATFORM=offscreen
HOME=$(mktemp -d)
export HOME
exec dbus-run-session -- sh -c '
    echo -n qiravox-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
    ctest --test-dir build --output-on-failure -j 2 --timeout 300
'
