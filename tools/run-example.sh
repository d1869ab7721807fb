#!/usr/bin/env bash
# Builds Jorlu and runs it on a scratch copy of the example BBS tree in
# example/, the way a sysop brings a DOS setup over: drive D: is mapped onto
# the copy with DOSDRIVES and jorlu.cfg speaks DOS paths. The copy stays, for
# a look at what the run did; the script names it at the start and the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/deps.sh" --build
build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJORLU_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/jorlu-example-XXXXXX")
cp -r "$here/example/." "$scratch/"
echo "Example tree copied to $scratch (drive D:); the copy stays after the run"
echo
cd "$scratch/BBS"
DOSDRIVES="D:=$scratch" "$build/bin/jorlu"
echo
echo "Left behind in $scratch:"
(cd "$scratch" && find . -type f | sort)
echo
echo "The scratch copy stays; remove it with: rm -r $scratch"
