#!/usr/bin/env bash
# Compiles the Qt-free core and qiravox-cli for Windows with mingw-w64, so
# that a call only POSIX systems have (gmtime_r, unistd.h, ...) fails here
# rather than on a Windows machine. Compile only: Debian has no Windows builds
# of libcurl, OpenSSL, libxlsxwriter, libopus and libogg, so their headers from this machine
# stand in and nothing is linked. Where ccache is installed the objects go
# through it (relative paths, no debug info), so a later run compiles only
# what changed.
# Usage: scripts/check-windows-build.sh [WORK_DIR, default build/windows-check]
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-build/windows-check}
export CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
multiarch=$(gcc -print-multiarch)

# Only the third-party headers: the rest of /usr/include is this system's.
rm -rf "$work"
mkdir -p "$work/include/openssl" "$work/obj"
ln -s /usr/include/nlohmann "$work/include/nlohmann"
ln -s "/usr/include/$multiarch/curl" "$work/include/curl"
ln -s /usr/include/openssl/* "/usr/include/$multiarch/openssl/"* "$work/include/openssl/"
ln -s /usr/include/xlsxwriter.h /usr/include/xlsxwriter "$work/include/"
ln -s /usr/include/opus /usr/include/ogg "$work/include/"

# What CMake builds on POSIX systems only.
posix_only='src/settings/secret_service_store.cpp'

export WORK=$work
# With ccache, objects that it can keep; without, the cheaper syntax check.
export LAUNCHER=
command -v ccache >/dev/null && LAUNCHER=ccache

check() {
    local defines=() output=(-fsyntax-only)
    # The settings library builds with the Unicode Win32 API (as CMake sets it).
    [[ $1 == src/settings/* ]] && defines=(-DNOMINMAX -DUNICODE -D_UNICODE)
    [[ -n $LAUNCHER ]] && output=(-c -O0 -g0 -o "$WORK/obj/${1//\//_}.o")
    $LAUNCHER "$CXX" -std=c++20 -Wall -Wextra "${defines[@]}" \
        -Isrc -Isrc/cli -isystem "$WORK/include" "$1" "${output[@]}"
}
export -f check

ls src/{common,audio,subtitles,align,settings,net,providers,jobs,cli}/*.cpp src/align/*/*.cpp src/providers/*/*.cpp | grep -Ev "^($posix_only)$" |
    xargs -P "$(nproc)" -I{} bash -c 'check "$1"' _ {}
echo "Windows (mingw-w64) compile check passed."
