#!/usr/bin/env bash
# Installs every Debian package the game, its tools, tests, benchmarks and
# fuzzers need. Safe to run again: only missing packages are installed.
# Works as root, or as a user who may use sudo.
set -euo pipefail

PACKAGES=(
  # The build. pkg-config: CMake's FindCURL and Qt's own find modules ask it.
  build-essential g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev
  # Qt's own dialogs and buttons in the player's language.
  qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev libwebp-dev zlib1g-dev
  libcurl4-openssl-dev libarchive-dev
  # The fuzzers (scripts/fuzz.sh): clang with libFuzzer and the sanitizers.
  clang libclang-rt-14-dev
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev
  # Text on the canvas: DejaVu Sans stands in for the dialog fonts, and
  # Liberation Sans, metric-compatible with Arial, for Arial.
  fonts-dejavu-core fonts-liberation2
  # The test web server (tests/support/testserver.py), the layer check and
  # the format check.
  python3 clang-format
  # The desktop files' tests (packaging/): their validators, the MIME
  # database with GIO to look types up, and the manual pages' formatters.
  desktop-file-utils appstream libxml2-utils shared-mime-info libglib2.0-bin
  groff-base man-db
  # The real main window under a virtual display: tools/gui-bench.sh and
  # tools/screenshots.sh.
  xvfb xauth
)

. "$(dirname "$0")/apt.sh"
apt_install_missing "${PACKAGES[@]}"
