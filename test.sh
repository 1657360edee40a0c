#!/usr/bin/env bash
# Installs what TAVU needs on Debian 12, builds it and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
build_dir=$("$root/scripts/build.sh")
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
