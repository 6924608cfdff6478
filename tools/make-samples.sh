#!/usr/bin/env bash
# Rebuilds the sample jigsaws from the photos and their credits:
#   tools/make-samples.sh [PHOTO_DIR]
# PHOTO_DIR (default: ../shared/photos beside the project root) holds the
# photos and CREDITS.md, a table with a row per photo: file, title, author,
# licence, source. Writes, and commit afterwards:
#   data/jigsaws/<name>.vlr         one jigsaw per photo, longer side <= 1600
#   data/jigsaws/distjiglist.txt    the jigsaws installed for every player
#   data/thumb/<name>.jpg           the download list's thumbnails
#   data/thumb/jiglist.txt          the download list
# <name> is the photo's title in lower case with hyphens. The maker comes from
# the build folder $VELOR_BUILD_DIR (default: build/), built when needed.
# The output is the same on every run for the same photos. The download
# list also offers the jigsaws of the download site: run tools/make-site.sh
# afterwards, which adds them back to data/thumb/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
photos=${1:-$root/../shared/photos}
build=${VELOR_BUILD_DIR:-$root/build}
credits=$photos/CREDITS.md
max_side=1600
quality=88

die() { echo "make-samples: $*" >&2; exit 1; }
[ -d "$photos" ] || die "no photo folder $photos"
[ -f "$credits" ] || die "no CREDITS.md in $photos"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target velor-make-jigsaw -j"$(nproc)"
maker=$build/bin/velor-make-jigsaw

# The table cell of column $2 (1 = file) in the credits row of photo $1.
cell() {
  awk -F'|' -v file="$1" -v col="$(($2 + 1))" '
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    trim($2) == file { print trim($col); exit }' "$credits"
}

jigdir=$root/data/jigsaws
thumbdir=$root/data/thumb
mkdir -p "$jigdir" "$thumbdir"
# A photo taken out of the folder takes its jigsaw with it.
rm -f "$jigdir"/*.vlr "$jigdir/distjiglist.txt" "$thumbdir"/*.jpg "$thumbdir/jiglist.txt"

names=()
shopt -s nullglob nocaseglob
mapfile -t files < <(printf '%s\n' "$photos"/*.jpg "$photos"/*.jpeg "$photos"/*.png \
                     "$photos"/*.bmp | LC_ALL=C sort)
shopt -u nocaseglob
[ ${#files[@]} -gt 0 ] || die "no JPEG, PNG or BMP photos in $photos"
for photo in "${files[@]}"; do
  file=$(basename "$photo")
  title=$(cell "$file" 2)
  author=$(cell "$file" 3)
  licence=$(cell "$file" 4)
  [ -n "$title" ] && [ -n "$author" ] && [ -n "$licence" ] ||
    die "$file has no title, author and licence in $credits"
  name=$(printf '%s' "$title" | tr '[:upper:]' '[:lower:]' |
         sed -E 's/[^a-z0-9]+/-/g; s/^-//; s/-$//')
  [ -n "$name" ] || die "$file: no name can be made from the title '$title'"
  for n in "${names[@]}"; do
    [ "$n" != "$name" ] || die "two photos are named $name"
  done
  names+=("$name")
  info=$(printf '%s\nPhoto: %s\nLicence: %s' "$title" "$author" "$licence")
  "$maker" "$photo" "$jigdir/$name.vlr" --max-side "$max_side" --quality "$quality" \
           --info "$info" --thumb-out "$thumbdir/$name.jpg"
done

printf '%s.vlr\n' "${names[@]}" > "$jigdir/distjiglist.txt"
printf '%s\n' "${names[@]}" > "$thumbdir/jiglist.txt"
echo "${#names[@]} jigsaws, $(du -ch "$jigdir"/*.vlr | tail -n 1 | cut -f 1) in data/jigsaws"
