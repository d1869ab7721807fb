#!/usr/bin/env bash
# Installs what is missing (tools/deps.sh, once), builds Jorlu and every test
# under AddressSanitizer and UndefinedBehaviorSanitizer, builds the fuzz and
# benchmark trees and the Debian package, and runs every test with ctest; its
# output ends with the tests that were skipped and why. The exit status is
# ctest's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/deps.sh"
build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJORLU_SANITIZE=ON >/dev/null
cmake --build "$build"
# The fuzz targets, the benchmark and the Debian package have trees of their
# own; they are built here so that the tests only run or check them.
bash "$here/tools/fuzz.sh" --build-only
bash "$here/bench/bench.sh" --build-only
DEB_BUILD_OPTIONS="parallel=$(nproc)" bash "$here/tools/package.sh" --no-deps --out "$build/package"
# The package once more, later, from a second copy in another directory,
# under another umask, time zone and locale: the dist tests compare the two.
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$(nproc)" \
  bash "$here/tools/package.sh" --no-deps --out "$build/package-again")
exec bash "$here/tools/ctest-with-skips.sh" "$build" --output-on-failure -j "$(nproc)" "$@"
