#!/bin/sh
# Pictures of the English help pages, written to
# data/language/english-help/images/ (commit them afterwards):
#   tools/help-images.sh
# - every docs/screenshots/*.png (tools/screenshots.sh makes them) as a JPEG
#   at most 800 pixels wide;
# - the normal image of each toolbar button, cut from resources/toolbar.png,
#   as tb-<name>.png.
# Uses the build folder $VELOR_BUILD_DIR (default: build/), built when needed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELOR_BUILD_DIR:-$root/build}
out=$root/data/language/english-help/images

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target help-images
tool=$build/bin/help-images
mkdir -p "$out"

for shot in "$root"/docs/screenshots/*.png; do
  [ -f "$shot" ] || continue
  "$tool" --max-width 800 "$shot" "$out/$(basename "$shot" .png).jpg"
done

# The skin's columns in order (resources/README); columns 10 and 15 are the
# pocket holding pieces and the weight put on a Jig, and the minimize and
# exit buttons are 25 pixels wide.
"$tool" --toolbar "$root/resources/toolbar.png" "$out" \
  open save download bkg-all bkg-cur win1 win2 thumb info pocket pocket-full \
  select-all arrange glass weight weight-on options help menu minimize:25 exit:25 \
  full-screen
