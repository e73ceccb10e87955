#!/bin/sh
# Rebuilds graphics/font_atlas.png from the BDF sources in tools/font/src/.
# With --from-system it first re-extracts those sources from the installed misc-fixed fonts
# (Debian package xfonts-base; pcf2bdf converts PCF to BDF).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ "${1:-}" = "--from-system" ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for f in 7x13 8x13 6x13; do
        zcat "/usr/share/fonts/X11/misc/$f.pcf.gz" > "$tmp/$f.pcf"
        pcf2bdf -o "$tmp/$f.bdf" "$tmp/$f.pcf"
        python3 "$here/make_atlas.py" subset "$tmp/$f.bdf" "$here/src/$f.bdf"
    done
fi
python3 "$here/make_atlas.py" build "$root/graphics/font_atlas.png" \
    "$here/src/7x13.bdf" "$here/src/8x13.bdf" "$here/src/6x13.bdf"
