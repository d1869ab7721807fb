#!/usr/bin/env bash
# Makes the Debian package jorlu_<version>_<arch>.deb in build/package/ with
# debhelper, from a scratch copy of the source there, so the tree stays clean.
#   --no-deps   skip tools/deps.sh (the tests: installing is not theirs)
#   --out DIR   build in DIR instead of build/package
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/build/package"
deps=1
while (($#)); do
  case "$1" in
    --no-deps) deps=0 ;;
    --out) out=$2; shift ;;
    *) echo "usage: $0 [--no-deps] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done
((deps)) && bash "$here/tools/deps.sh"

# The copy holds the sources (what git tracks, and what is not yet
# committed), nothing of the build trees.
rm -rf "$out"
mkdir -p "$out/src"
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$here" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} |
    tar --null -T - -cf -) | tar -xf - -C "$out/src"
else
  tar -C "$here" --exclude=./build --exclude='./build*' -cf - . | tar -xf - -C "$out/src"
fi

cd "$out/src"
dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1 || {
  tail -40 "$out/build.log" >&2
  exit 1
}
ls "$out"/*.deb
