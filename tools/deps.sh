#!/usr/bin/env bash
# Installs what Jorlu needs, when it is missing: nothing is installed that
# dpkg already has. Tests never install: tools/test.sh runs this first.
#   (no option)  everything: building, testing, fuzzing and packaging
#   --build      only what building and running Jorlu need (tools/run-example.sh)
set -euo pipefail

build_packages=(cmake ninja-build g++)
test_packages=(googletest libgtest-dev libgmock-dev tmux clang strace binkd lintian mandoc man-db
  debhelper dpkg-dev fakeroot systemd systemd-container logrotate autopkgtest bindfs
  python3-prometheus-client prometheus prometheus-node-exporter)
case "${1:-}" in
  --build) packages=("${build_packages[@]}") ;;
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
install() {
  echo "installing: $*"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  # A package's own service (binkd's) is not started on this machine: the
  # tests start the programs they need themselves.
  DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 $sudo apt-get install -y "$@"
}
if ((${#missing[@]})); then install "${missing[@]}"; fi
[ "${1:-}" = --build ] && exit 0

# The libFuzzer and sanitizer runtime that matches the installed clang.
clang_major=$(clang -dumpversion | cut -d. -f1)
runtime="libclang-rt-${clang_major}-dev"
dpkg -s "$runtime" >/dev/null 2>&1 || install "$runtime"
