#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh              the source checks and the normal build (build/)
#   scripts/test.sh --sanitize   every test, the front end's too, under ASan + UBSan
#                                (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=normal
for arg in "$@"; do
  case "$arg" in
    --sanitize) mode=sanitize ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh

jobs=$(nproc)

if [ "$mode" = normal ]; then
  # The layers: every #include in order, and the check itself catches a
  # planted violation.
  python3 tools/check-layers.py
  python3 tests/check_layers_test.py
  # Every C++ source as .clang-format lays it out.
  tools/check-format.sh
fi

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

if [ "$mode" = sanitize ]; then
  build=build-asan
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELOR_SANITIZE=ON \
        -DVELOR_GUI=ON -DVELOR_BENCH=OFF -DVELOR_WERROR=ON
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/.ci/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  # Release, every target: what a packager builds, with the optimiser's
  # extra warnings.
  build=build
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELOR_WERROR=ON
fi
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs")
if [ "$mode" = normal ]; then
  tests/install-check.sh "$build"
fi
echo "All tests passed ($mode build)."
