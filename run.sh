#!/usr/bin/env bash
# Installs what TAVU needs on Debian 12, builds it and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
build_dir=$("$root/scripts/build.sh")
"$root/scripts/install-udev-rule.sh" || true
if [[ -x "$build_dir/src/app/tavu" ]]; then
  exec "$build_dir/src/app/tavu" "$@"
fi
# Without the desktop program (not built), show what the command-line tool offers and the audio devices.
"$build_dir/src/tool/tavu-tool" --help
echo
"$build_dir/src/tool/tavu-tool" devices
