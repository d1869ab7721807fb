# Sourced by the benchmarks: a Release build of jorlu and command.com from the
# sources of one commit, kept in build/bench-before-REV so that a later run
# reuses it. Prints the build tree's directory.
#   revision_build HERE REV
revision_build() {
  local here=$1 rev=$2
  local old="$here/build/bench-before-$rev"
  if [ ! -x "$old/build/bin/jorlu" ]; then
    rm -rf "$old"
    mkdir -p "$old/src"
    git -C "$here" archive "$rev" | tar -x -C "$old/src"
    cmake -S "$old/src" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJORLU_TESTS=OFF \
      -DJORLU_SANITIZE=OFF >/dev/null
    cmake --build "$old/build" --target jorlu command.com >/dev/null
  fi
  printf '%s\n' "$old/build"
}
