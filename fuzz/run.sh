#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds from its committed seed corpus:
#   fuzz/run.sh TARGET SECONDS      (TARGET without the fuzz_ prefix, e.g. mpeg_probe; "list" lists them)
# Configures and builds build-fuzz/ with clang on first use. New inputs that reach new code go to
# build-fuzz/corpus/TARGET (the committed seeds stay as they are); a crash leaves its input in
# build-fuzz/findings/TARGET. Prints libFuzzer's final statistics (executions, executions per second,
# coverage) and exits non-zero when the target found a fault.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-fuzz"
targets=(mpeg_source mpeg_probe flac_source flac_probe wma_source tags library_row settings hid_input unit_reports)

if [[ $# -ge 1 && "$1" == list ]]; then printf '%s\n' "${targets[@]}"; exit 0; fi
if [[ $# -ne 2 || ! "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh TARGET SECONDS   (fuzz/run.sh list: the targets)" >&2
  exit 2
fi
target=$1 seconds=$2
if [[ ! " ${targets[*]} " =~ " $target " ]]; then
  echo "unknown fuzz target: $target (fuzz/run.sh list: the targets)" >&2
  exit 2
fi

if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVU_FUZZ=ON \
    -DTAVU_BUILD_TESTS=OFF -DTAVU_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" --target "fuzz_$target" >&2

work_corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work_corpus" "$findings"
# The scratch files each input is written to live in memory when /dev/shm exists.
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
cd "$build/fuzz"
exec "./fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$work_corpus" "$here/corpus/$target"
