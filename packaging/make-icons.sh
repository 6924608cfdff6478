#!/usr/bin/env bash
# Renders the application icon's PNG sizes from the hand-drawn SVGs in
# icons/: 16 to 24 pixels from the simplified small drawing, the rest from
# the full one. The PNGs are committed; run this after changing an SVG
# (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons"
id=example.orbane_games.VelorJigsaw
if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "error: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
  exit 1
fi
for size in 16 22 24 32 48 64 128 256; do
  if [ "$size" -le 24 ]; then src=$id-small.svg; else src=$id.svg; fi
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "${size}x${size}.png" "$src"
done
