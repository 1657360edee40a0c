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
(cd "$build_dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@")

# Every run also checks the queues, the notifier and the worker thread under ThreadSanitizer: their
# tests need only the core library, which builds into build-tsan/ in about a minute on two cores.
# TAVU_TSAN_CORE=0 leaves it out; the whole suite under ThreadSanitizer is
# `TAVU_SANITIZE=thread ./test.sh`.
if [[ "${TAVU_SANITIZE:-0}" == 0 && "${TAVU_TSAN_CORE:-1}" != 0 ]]; then
  tsan_dir=$(TAVU_SANITIZE=thread TAVU_BUILD_DIR="" TAVU_BUILD_TARGETS=tests_core "$root/scripts/build.sh")
  TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$tsan_dir/tests/core/tests_core" --gtest_brief=1
fi
