#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velkin and runs the whole test suite through ctest.
# Under CI (CI=true) the sanitizer build's tests run as well.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default
if [[ "${CI:-}" == "true" || "${VELKIN_TEST_ASAN:-}" == "1" ]]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan
fi
