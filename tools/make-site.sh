#!/usr/bin/env bash
# Makes the download site and the download list the game installs:
#   tools/make-site.sh [--site-only] [OUTDIR]
# Jigsaws are made from the photos in site/photos/ (credits and info texts
# from the table in site/photos/CREDITS), the way tools/make-samples.sh makes
# the installed samples, and published together with the samples
# (data/jigsaws/*.vlr) into OUTDIR (default: build/site):
#   OUTDIR/velor/jigsaws_holvane/   info.dat and one .zip per jigsaw: serve
#                                   OUTDIR (scripts/serve-site.sh)
#   OUTDIR/thumb/                   jiglist.txt and <name>.jpg
# OUTDIR/thumb/ is then copied into data/thumb/, so the game's download list
# offers every jigsaw of the site: commit data/thumb/ afterwards. The list
# holds the samples in the order of data/jigsaws/distjiglist.txt, then the
# site's own jigsaws by name. <name> is the photo's file name without .jpg.
# --site-only leaves data/thumb/ alone (the build makes the site this way).
# The tools come from the build folder $VELOR_BUILD_DIR (default: build/),
# built when needed. The output is the same on every run for the same photos.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site_only=
if [ "${1:-}" = --site-only ]; then
  site_only=1
  shift
fi
out=${1:-$root/build/site}
build=${VELOR_BUILD_DIR:-$root/build}
photos=$root/site/photos
credits=$photos/CREDITS
jigdir=$root/data/jigsaws
thumbdir=$root/data/thumb
# As the samples: the same size and quality.
max_side=1600
quality=88

die() { echo "make-site: $*" >&2; exit 1; }
[ -f "$credits" ] || die "no CREDITS in $photos"
[ -f "$jigdir/distjiglist.txt" ] || die "no $jigdir/distjiglist.txt"

# The build target velor_site has built both tools before it runs this.
if [ -z "${VELOR_TOOLS_BUILT:-}" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build" --target velor-make-jigsaw velor-publish-site -j"$(nproc)"
fi
maker=$build/bin/velor-make-jigsaw
publisher=$build/bin/velor-publish-site
[ -x "$maker" ] && [ -x "$publisher" ] || die "no velor-make-jigsaw and velor-publish-site in $build/bin"

# The table cell of column $2 (1 = file) in the credits row of photo $1.
cell() {
  awk -F'|' -v file="$1" -v col="$(($2 + 1))" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    trim($2) == file { print trim($col); exit }' "$credits"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

installed=()
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%$'\r'}
  [ -n "$line" ] || continue
  [ -f "$jigdir/$line" ] || die "$jigdir/distjiglist.txt names $line, which is missing"
  installed+=("$jigdir/$line")
done < "$jigdir/distjiglist.txt"

made=()
shopt -s nullglob
mapfile -t files < <(printf '%s\n' "$photos"/*.jpg | LC_ALL=C sort)
[ ${#files[@]} -gt 0 ] || die "no photos (*.jpg) in $photos"
for photo in "${files[@]}"; do
  file=$(basename "$photo")
  name=${file%.jpg}
  # A site jigsaw must not replace an installed one of the same name.
  [ ! -e "$jigdir/$name.vlr" ] || die "$file: a sample jigsaw is named $name already"
  title=$(cell "$file" 2)
  author=$(cell "$file" 3)
  licence=$(cell "$file" 4)
  [ -n "$title" ] && [ -n "$author" ] && [ -n "$licence" ] ||
    die "$file has no title, author and licence in $credits"
  info=$(printf '%s\nPhoto: %s\nLicence: %s' "$title" "$author" "$licence")
  "$maker" "$photo" "$work/$name.vlr" --max-side "$max_side" --quality "$quality" \
           --info "$info" >/dev/null
  # The archive's date is the jigsaw's: the photo's, the same on every run.
  touch -r "$photo" "$work/$name.vlr"
  made+=("$work/$name.vlr")
done

"$publisher" "${installed[@]}" "${made[@]}" --out "$out"
if [ -n "$site_only" ]; then
  echo "${#installed[@]} installed and ${#made[@]} site jigsaws published into $out"
  exit 0
fi

# The list and thumbnails the game installs; a thumbnail whose jigsaw the
# list no longer offers goes.
mkdir -p "$thumbdir"
cp "$out/thumb/jiglist.txt" "$thumbdir/jiglist.txt"
mapfile -t names < "$out/thumb/jiglist.txt"
for name in "${names[@]}"; do
  cp "$out/thumb/$name.jpg" "$thumbdir/$name.jpg"
done
for thumb in "$thumbdir"/*.jpg; do
  name=$(basename "$thumb" .jpg)
  printf '%s\n' "${names[@]}" | grep -qxF -- "$name" || rm -f "$thumb"
done
echo "${#installed[@]} installed and ${#made[@]} site jigsaws; data/thumb/ lists ${#names[@]}"
