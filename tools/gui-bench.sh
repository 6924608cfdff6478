#!/bin/sh
# Start-up and drag-frame times of the real main window under a virtual X
# display of 1920 x 1200:  tools/gui-bench.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELOR_BUILD_DIR:-$root/build}
cmake --build "$build" --target velor-gui-bench
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home xvfb-run -a -s "-screen 0 1920x1200x24" "$build/bin/velor-gui-bench"
