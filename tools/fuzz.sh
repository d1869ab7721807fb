#!/usr/bin/env bash
# Builds the libFuzzer targets in a clang tree of their own (build/fuzz) and
# runs each one over its seed corpus in fuzz/corpus/<target>.
#
#   tools/fuzz.sh [--build-only | --no-build] [--smoke] [--seconds N] [target...]
#
# --build-only configures and builds the tree and runs nothing; the caller has
#              installed what it needs (tools/test.sh runs tools/deps.sh first).
# --no-build   runs the targets as built, without installing or configuring
#              anything (the ctest run); a target missing from a built tree is
#              an error, and a tree not built at all is skipped (exit 77, what
#              ctest takes for a skip), so that ctest passes in any build tree.
#              Without either, tools/deps.sh runs, then the build, then the runs.
# --smoke      a fixed number of runs per target (FUZZ_RUNS, default 20000) on a
#              copy of the seed corpus; exits non-zero when any target crashes.
# --seconds N  without --smoke: how long each target runs (default 60). New
#              inputs go to build/fuzz/corpus/<target>, never into the repo.
# Crash inputs are kept in build/fuzz/artifacts/<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

smoke=0
seconds=60
build_step=1
run_step=1
targets=()
while (($#)); do
  case "$1" in
    --build-only) run_step=0 ;;
    --no-build) build_step=0 ;;
    --smoke) smoke=1 ;;
    --seconds) seconds=$2; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
if ((!build_step && !run_step)); then
  echo "fuzz.sh: --build-only and --no-build leave nothing to do" >&2
  exit 2
fi
if ((${#targets[@]} == 0)); then
  for source in "$here"/fuzz/*_fuzz.cc; do
    name=$(basename "$source" .cc)
    targets+=("${name%_fuzz}")
  done
fi

build="$here/build/fuzz"
# Sanitizer settings that a calling test run may have set are not ours.
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
if ((build_step)); then
  ((run_step)) && bash "$here/tools/deps.sh"
  CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJORLU_FUZZ=ON -DJORLU_TESTS=OFF -DJORLU_SANITIZE=ON \
    >/dev/null
  cmake --build "$build" --target fuzz_targets
fi
((run_step)) || exit 0

if ((!build_step)); then
  built=0
  for target in "${targets[@]}"; do
    [ -x "$build/fuzz/${target}_fuzz" ] && built=1
  done
  if ((!built)); then
    echo "fuzz.sh: skipped: the fuzz tree $build is not built (tools/fuzz.sh --build-only, or tools/test.sh, builds it)"
    exit 77
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/${target}_fuzz"
  seeds="$here/fuzz/corpus/$target"
  if [ ! -x "$binary" ]; then
    echo "no fuzz target $target in $build/fuzz" >&2
    ((build_step)) || echo "build the targets first: tools/fuzz.sh --build-only" >&2
    exit 2
  fi
  artifacts="$build/artifacts/$target"
  mkdir -p "$artifacts" "$work/$target"
  if ((smoke)); then
    # The first corpus folder takes what the fuzzer finds: a copy, so the repo stays clean.
    cp -r "$seeds/." "$work/$target/"
    corpus=("$work/$target")
    limit=(-runs="${FUZZ_RUNS:-20000}" -seed=1)
  else
    mkdir -p "$build/corpus/$target"
    corpus=("$build/corpus/$target" "$seeds")
    limit=(-max_total_time="$seconds")
  fi
  echo "== $target"
  # Each target runs in the scratch folder: a target that writes files keeps them there.
  if (cd "$work" && "$binary" "${limit[@]}" -artifact_prefix="$artifacts/" "${corpus[@]}" \
      >"$work/$target.log" 2>&1); then
    tail -n 1 "$work/$target.log"
  else
    tail -n 80 "$work/$target.log" >&2
    echo "** $target crashed; the input is in $artifacts" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "crashed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${targets[*]}: no crash"
