#!/usr/bin/env bash
# Compiles the Qt-free core and qiravox-cli for Windows with mingw-w64, so
# that a call only POSIX systems have (gmtime_r, unistd.h, ...) fails here
# rather than on a Windows machine. The sources, their flags and the
# Windows-only files are CMake's own: the tree is configured for Windows and
# every source of the core's static libraries and of qiravox-cli's main is
# compiled, so the list cannot drift from CMakeLists.txt. Checked, not built:
# Debian has no Windows builds of libcurl, OpenSSL, libxlsxwriter, libopus
# and libogg, so their headers from this machine stand in (through stand-in
# package files), and the compiler stops after its checks (-fsyntax-only,
# templates instantiated, no object written, nothing linked). Build type
# "None" keeps the project's default flags out (an empty one would become
# RelWithDebInfo). The sources go in the batches the project build uses:
# file by file the check took twice as long. (A source that compiles only
# after another one of its batch is found by any build with
# -DQIRAVOX_UNITY_BUILD=OFF.) Where ccache is installed the checks go through
# it, so a later run checks only what changed.
# Usage: scripts/check-windows-build.sh [WORK_DIR, default build/windows-check]
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(realpath -m "${1:-build/windows-check}")
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
cc=${MINGW_CC:-${cxx/g++/gcc}}
multiarch=$(gcc -print-multiarch)

# Only the third-party headers: the rest of /usr/include is this system's.
rm -rf "$work/include" "$work/stand-ins"
mkdir -p "$work/include/openssl" "$work/stand-ins/nlohmann_json" "$work/stand-ins/pkgconfig"
ln -s /usr/include/nlohmann "$work/include/nlohmann"
ln -s "/usr/include/$multiarch/curl" "$work/include/curl"
ln -s /usr/include/openssl/* "/usr/include/$multiarch/openssl/"* "$work/include/openssl/"
ln -s /usr/include/xlsxwriter.h /usr/include/xlsxwriter "$work/include/"
ln -s /usr/include/opus /usr/include/ogg "$work/include/"
# Libraries that are never linked, named so that the find modules accept them.
touch "$work/stand-ins/libcrypto.a" "$work/stand-ins/libcurl.a"
cat >"$work/stand-ins/nlohmann_json/nlohmann_jsonConfig.cmake" <<CFG
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "$work/include")
CFG
cat >"$work/stand-ins/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<CFG
set(PACKAGE_VERSION 3.11.2)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
CFG
# pkg-config files of the libraries found that way: NAME VERSION CFLAGS.
stand_in_pc() {
    printf 'Name: %s\nDescription: headers standing in for a Windows build\nVersion: %s\nCflags: %s\nLibs:\n' \
        "$1" "$2" "$3" >"$work/stand-ins/pkgconfig/$1.pc"
}
stand_in_pc xlsxwriter 1.1.5 "-I$work/include"
stand_in_pc opus 1.3.1 "-I$work/include/opus"
stand_in_pc ogg 1.3.5 "-I$work/include"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
PKG_CONFIG_LIBDIR="$work/stand-ins/pkgconfig" cmake -S . -B "$work/tree" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS_NONE=-fsyntax-only "${launcher[@]}" \
    -DQIRAVOX_BUILD_GUI=OFF -DQIRAVOX_BUILD_TESTS=OFF -DQIRAVOX_BUILD_BENCH=OFF \
    -Dnlohmann_json_DIR="$work/stand-ins/nlohmann_json" \
    -DOPENSSL_INCLUDE_DIR="$work/include" -DLIB_EAY="$work/stand-ins/libcrypto.a" \
    -DSSL_EAY="$work/stand-ins/libcrypto.a" \
    -DCURL_INCLUDE_DIR="$work/include" -DCURL_LIBRARY="$work/stand-ins/libcurl.a" >/dev/null
# The sources of qiravox-cli and of every core library it links, named by
# their objects, as there are no objects to archive or link.
objects=$( (ninja -C "$work/tree" -t inputs qv_cli &&
    ninja -C "$work/tree" -t targets all | grep -o '^src/cli/CMakeFiles/qiravox-cli\.dir/[^:]*\.obj') |
    grep '\.obj$' | sed "s|^$work/tree/||" | sort -u)
cmake --build "$work/tree" -j "$(nproc)" --target $objects
echo "Windows (mingw-w64) compile check passed."
