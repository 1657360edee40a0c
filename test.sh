#!/usr/bin/env bash
# Installs what TAVU needs on Debian 12, builds it and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
build_dir=$("$root/scripts/build.sh")
if [[ "${TAVU_SANITIZE:-0}" == thread ]]; then
  # Reports known to come from libraries are suppressed, each with its reason, in this file.
  export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
fi
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
