#!/usr/bin/env bash
# Configures (once) and builds the project into build/ (or $TAVU_BUILD_DIR).
# TAVU_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/,
# TAVU_SANITIZE=thread with ThreadSanitizer into build-tsan/. TAVU_BUILD_TARGETS (space-separated)
# builds only those targets and what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=${TAVU_SANITIZE:-0}
default_dir="$root/build"
[[ "$sanitize" == 1 ]] && default_dir="$root/build-sanitize"
[[ "$sanitize" == thread ]] && default_dir="$root/build-tsan"
build_dir=${TAVU_BUILD_DIR:-$default_dir}
build_type=${TAVU_BUILD_TYPE:-RelWithDebInfo}
sanitize_flag=OFF
[[ "$sanitize" == 1 ]] && sanitize_flag=ON
[[ "$sanitize" == thread ]] && sanitize_flag=thread

if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DTAVU_SANITIZE="$sanitize_flag" >&2
fi
targets=()
[[ -n "${TAVU_BUILD_TARGETS:-}" ]] && read -r -a targets <<< "$TAVU_BUILD_TARGETS"
cmake --build "$build_dir" ${targets[@]:+--target "${targets[@]}"} >&2
echo "$build_dir"
