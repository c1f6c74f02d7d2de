#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (beside fuzz/, or
# $FUZZ_BUILD_DIR) and runs each for a bounded time ($FUZZ_SECONDS, 60 by
# default). New inputs collect in build-fuzz/corpus/TARGET; the seeds in
# fuzz/corpus/TARGET are only read. A crash leaves its input in
# build-fuzz/artifacts/ and makes the script fail: turn it into a unit-test
# case before fixing it.
#
#   fuzz/run.sh                 all targets
#   fuzz/run.sh fuzz_json       only the ones named
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)

mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    > "$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "configuring $build failed: CMake's output is above"
  exit 1
fi
cmake --build "$build" -j"$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_json fuzz_dict_syntax fuzz_decompress fuzz_vormint)
fi

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  if [ ! -x "$build/$target" ]; then
    echo "== $target: not built, skipped"
    continue
  fi
  dict=()
  if [ -f "$here/$target.dict" ]; then
    dict=(-dict="$here/$target.dict")
  fi
  mkdir -p "$build/corpus/$target"
  echo "== $target: ${seconds}s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -max_len=65536 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$build/artifacts/$target-" \
      "$build/corpus/$target" "$here/corpus/$target"; then
    echo "== $target: FAILED (see $build/artifacts/)"
    status=1
  fi
done
exit $status
