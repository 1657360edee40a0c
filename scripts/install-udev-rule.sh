#!/usr/bin/env bash
# Installs the udev rule that lets the seat's user open the unit, then has udev reload its rules
# and apply them to hidraw nodes already present. Needs root; without it, says how to do it when
# the rule is missing. A machine without a running udev daemon (a container) only gets the file.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rule="$root/src/hid/udev/70-tavu-unit.rules"
target=/etc/udev/rules.d/70-tavu-unit.rules

if [[ $(id -u) -ne 0 ]]; then
  if ! cmp -s "$rule" "$target"; then
    echo "The unit's udev rule is not installed; to use the unit, run as root: $0" >&2
  fi
  exit 0
fi
if ! cmp -s "$rule" "$target"; then
  install -D -m 0644 "$rule" "$target" || exit 1
  echo "installed $target" >&2
fi
if command -v udevadm >/dev/null 2>&1; then
  udevadm control --reload >/dev/null 2>&1 &&
    udevadm trigger --subsystem-match=hidraw --action=add >/dev/null 2>&1 ||
    echo "udev is not running here; the rule applies once it is" >&2
fi
exit 0
