#!/usr/bin/env bash
# Builds the Debian package from a finished build directory and checks it as
# installed: unpacked into a temporary root, qiravox-cli runs from there, the
# desktop entry, the AppStream metainfo and the manual page are valid, and the
# bash completion offers every option and value that --help lists.
# Usage: scripts/check-package.sh [BUILD_DIR, default build]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" ||
    { cat "$out/cpack.log"; exit 1; }
deb=$(echo "$out"/*.deb)
root=$out/root
dpkg-deb -x "$deb" "$root"
echo "Package: $(basename "$deb")"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )ffmpeg($|,)'
dpkg-deb -f "$deb" Depends | grep -q 'libcurl'
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-translations-l10n'

cli=$root/usr/bin/qiravox-cli
help=$("$cli" --help)
test -x "$root/usr/bin/qiravox"
desktop-file-validate "$root/usr/share/applications/Qiravox.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
test -f "$root/usr/share/icons/hicolor/scalable/apps/qiravox.svg"
warnings=$(man --warnings -E UTF-8 -l "$root/usr/share/man/man1/qiravox-cli.1" 2>&1 >/dev/null)
[[ -z $warnings ]] || { echo "$warnings"; exit 1; }

# What the completion offers after `qiravox-cli WORDS`, one per line, sorted.
complete_after() {
    bash -c 'shopt -s extglob; source "$1"; shift; COMP_WORDS=(qiravox-cli "$@")
             COMP_CWORD=$(($# )); _qiravox_cli; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$root/usr/share/bash-completion/completions/qiravox-cli" "$@" | sort
}
# The values --help lists for OPTION ("A | B | C" after the colon, each an
# ASCII name with its Chinese name in brackets), quoted as the completion
# inserts them.
help_values() {
    grep -E "^  $1 " <<<"$help" | sed 's/.*: //' | tr '|' '\n' |
        sed -E 's/^ *([^ ]+) \((.*)\) *$/\1\n\2/' |
        while read -r v; do printf '%q\n' "$v"; done | sort
}
diff <(complete_after --) <(grep -oE '^  (-h, )?--[a-z-]+' <<<"$help" | sed 's/.* //' | sort)
for option in --provider --language --format; do
    diff <(complete_after "$option" '') <(help_values "$option")
done
echo "Package check passed."
