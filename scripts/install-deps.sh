#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
    # build
    build-essential cmake ninja-build pkg-config
    # a faster linker than GNU ld (the build uses it where it is installed)
    lld
    # core libraries
    libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libxlsxwriter-dev libsecret-1-dev
    libopus-dev libogg-dev
    # GUI
    qt6-base-dev libgl-dev libxkbcommon-dev fonts-noto-cjk
    # Qt's own buttons and dialogs in Chinese
    qt6-translations-l10n
    # run time
    ffmpeg ca-certificates
    # tests and benchmarks
    libopusfile-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev espeak-ng sox unzip libxml2-dev
    # the README's many-machine examples, run by the tests
    parallel python3-yaml
    dbus gnome-keyring xvfb xauth clang libclang-rt-14-dev
    # the Windows compile check
    g++-mingw-w64-x86-64-posix
    # the Debian package and its checks
    dpkg-dev file desktop-file-utils appstream man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
