#!/usr/bin/env bash
# Installs what building and testing Jorlu needs, when it is missing: nothing
# is installed that dpkg already has.
set -euo pipefail

packages=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev tmux clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
