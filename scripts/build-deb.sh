#!/usr/bin/env bash
# Builds the Debian package velor-jigsaw from a copy of this tree (the tree
# itself stays clean), runs the tests on the way, and checks the result with
# lintian, failing on any error.
#   scripts/build-deb.sh [OUTDIR]     the .deb files land in OUTDIR (./dist)
# Installs the packaging tools and the package's build dependencies when
# missing, through apt, with sudo when not run as root. JOBS sets the number
# of parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc)}

. "$root/scripts/apt.sh"
apt_install_missing dpkg-dev debhelper fakeroot lintian
if ! (cd "$root" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  echo "Installing the build dependencies of debian/control"
  apt_update_once
  apt_as_root build-dep -y -q --no-install-recommends "$root"
fi

# The copy holds what git knows or would know (tracked and not ignored
# files), without earlier packages and build folders.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(cd "$root" && dpkg-parsechangelog -S Version)
src="$work/velor-jigsaw-${version%-*}"
mkdir "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
    grep -z -v -E '^(dist|debian/build|debian/\.debhelper)/' |
    while IFS= read -r -d '' f; do
      # A file deleted in the work tree but not yet in git is left out.
      if [ -e "$root/$f" ] || [ -L "$root/$f" ]; then printf '%s\0' "$f"; fi
    done |
    (cd "$root" && xargs -0 -r cp --parents -a -t "$src" --)
else
  tar -C "$root" --exclude='./build*' --exclude=./dist --exclude=./debian/build -cf - . |
    tar -C "$src" -xf -
fi

(cd "$src" && dpkg-buildpackage -us -uc -b -j"$jobs")

changes=$(ls "$work"/velor-jigsaw_*.changes)
echo "== lintian"
status=0
lintian --fail-on error "$changes" || status=$?
cp "$work"/*.deb "$out"/
echo "Packages in $out:"
(cd "$out" && ls -1 ./*.deb)
if [ "$status" -ne 0 ]; then
  echo "lintian found errors" >&2
  exit "$status"
fi
