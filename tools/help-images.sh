#!/bin/sh
# Pictures of the help pages of every language, written to
# data/language/<language>-help/images/ (commit them afterwards):
#   tools/help-images.sh [LANGUAGE...]   (default: every language with help)
# - the screenshots as JPEGs at most 800 pixels wide (the textures 320): for English those of
#   docs/screenshots/ (tools/screenshots.sh makes them, for the README too),
#   for any other language taken now in that language, under a virtual
#   display (xvfb-run);
# - the normal image of each toolbar button, cut from resources/toolbar.png,
#   as tb-<name>.png.
# Uses the build folder $VELOR_BUILD_DIR (default: build/), built when needed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELOR_BUILD_DIR:-$root/build}
langdir=$root/data/language

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target help-images velor-screenshots
tool=$build/bin/help-images

if [ $# -eq 0 ]; then
  for help in "$langdir"/*-help; do
    set -- "$@" "$(basename "$help" -help)"
  done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for lang in "$@"; do
  out=$langdir/$lang-help/images
  mkdir -p "$out"
  if [ "$lang" = english ]; then
    shots=$root/docs/screenshots
  else
    shots=$scratch/$lang
    mkdir -p "$shots" "$scratch/home-$lang"
    HOME=$scratch/home-$lang xvfb-run -a -s "-screen 0 1600x1000x24" \
      "$build/bin/velor-screenshots" "$shots" "$lang" >/dev/null
  fi
  for shot in "$shots"/*.png; do
    [ -f "$shot" ] || continue
    name=$(basename "$shot" .png)
    # The textures sit two to a row of a table.
    case $name in bkg-*) width=320 ;; *) width=800 ;; esac
    "$tool" --max-width $width "$shot" "$out/$name.jpg"
  done

  # The skin's columns in order (resources/README); columns 10 and 15 are the
  # pocket holding pieces and the weight put on a Jig, and the minimize and
  # exit buttons are 25 pixels wide.
  "$tool" --toolbar "$root/resources/toolbar.png" "$out" \
    open save download bkg-all bkg-cur win1 win2 thumb info pocket pocket-full \
    select-all arrange glass weight weight-on options help menu minimize:25 exit:25 \
    full-screen
done
