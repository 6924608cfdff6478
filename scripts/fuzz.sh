#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [seconds per target] [target...]
# Seeds come from fuzz/corpus/<name>/; new inputs go to build-fuzz/corpus/<name>/,
# crashes to build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELOR_FUZZ=ON -DVELOR_WERROR=ON
cmake --build build-fuzz -j"$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build-fuzz/bin/fuzz_*; do targets+=("$(basename "$f")"); done
fi
mkdir -p build-fuzz/crashes
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  mkdir -p "build-fuzz/corpus/$name"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  echo "== $t for ${seconds}s"
  "build-fuzz/bin/$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/crashes/ "build-fuzz/corpus/$name" "${seeds[@]}" 2>&1 \
    | grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+ +DONE)|ERROR|SUMMARY' || true
  # A finding leaves an artifact behind.
  if ls build-fuzz/crashes/ 2>/dev/null | grep -q .; then
    echo "fuzzing $t found a problem: see build-fuzz/crashes/" >&2
    exit 1
  fi
done
