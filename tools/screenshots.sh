#!/bin/sh
# Screenshots of the real game under a virtual X display, for the README:
#   tools/screenshots.sh [OUTDIR]   (default docs/screenshots)
# Needs a build with the GUI (build/bin/velor-screenshots) and xvfb-run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
build=${VELOR_BUILD_DIR:-$root/build}
mkdir -p "$out"
cmake --build "$build" --target velor-screenshots
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/velor-screenshots" "$out"
