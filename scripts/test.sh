#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite through CTest.
# Extra arguments go to ctest (for example -R Decoder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake --preset default -DKORVEX_WERROR="$werror" >/dev/null
cmake --build --preset default
ctest --preset default "$@"
