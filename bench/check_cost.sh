#!/usr/bin/env bash
# What jorlu --check costs against what it foretells: on a tree of N tickets
# (every 50th an orphan, over 20 areas), the seconds and peak memory of
# --check, of the real run on a fresh copy, and, with --reading REV, of the
# --check of commit REV, which read jorlu.cfg and every ticket with the run's
# own code and ran nothing: a run's own reading time. Medians of the rounds.
#
#   bench/check_cost.sh [--tickets N] [--rounds R] [--reading REV] [--no-build]
#
# Uses the benchmark's Release tree (build/bench), building it first unless
# --no-build; REV is built into build/bench-before-REV as bench.sh builds it.
# BENCH_DIR picks the disk (default /var/tmp).
set -euo pipefail

tickets=20000
rounds=3
reading=""
build_step=1
while (($#)); do
  case $1 in
    --tickets) tickets=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --reading) reading=$2; shift ;;
    --no-build) build_step=0 ;;
    *) echo "usage: $0 [--tickets N] [--rounds R] [--reading REV] [--no-build]" >&2; exit 2 ;;
  esac
  shift
done

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/revision_build.sh"
build="$here/build/bench"
if ((build_step)); then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJORLU_TESTS=OFF \
    -DJORLU_SANITIZE=OFF -DJORLU_BENCH=ON >/dev/null
  cmake --build "$build" >/dev/null
fi
runner="$build/bin/bench_runner"
jorlu="$build/bin/jorlu"
for program in "$runner" "$jorlu"; do
  [ -x "$program" ] || { echo "$0: no $program: build first" >&2; exit 2; }
done
old_jorlu=""
if [ -n "$reading" ]; then
  old_jorlu="$(revision_build "$here" "$reading")/bin/jorlu"
fi
unset COMSPEC DOSDRIVES JORLU_DOSSTATE

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/jorlu-check-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$runner" tree "$work/template" "$tickets" 20 50

declare -A seconds=() memory=()
measure() {  # KEY DIR PROGRAM [ARGS...]
  local key=$1
  shift
  read -r t kib <<<"$("$runner" run "$@")"
  seconds[$key]+=" $t"
  memory[$key]+=" $kib"
}
for ((r = 1; r <= rounds; r++)); do
  measure check "$work/template/bbs" "$jorlu" --check
  if [ -n "$old_jorlu" ]; then measure reading "$work/template/bbs" "$old_jorlu" --check; fi
  rm -rf "$work/run"
  cp -a "$work/template" "$work/run"
  sed -i "s|$work/template|$work/run|" "$work/run/bbs/jorlu.cfg"
  measure run "$work/run/bbs" "$jorlu"
  if [ -n "$(find "$work/run/bbs/in" -name '*.TIC')" ]; then
    echo "$0: the run left tickets" >&2
    exit 1
  fi
done

echo "jorlu --check on $tickets tickets, $rounds round(s), medians"
printf '  %-34s %10s %12s %10s\n' "" seconds "peak KiB" "vs check"
check=$(median ${seconds[check]})
for key in check reading run; do
  [ -n "${seconds[$key]:-}" ] || continue
  s=$(median ${seconds[$key]})
  case $key in
    check) what="--check (the run over the dry host)" ;;
    reading) what="a run's reading ($reading --check)" ;;
    run) what="the real run" ;;
  esac
  printf '  %-34s %10.2f %12s %10.2f\n' "$what" "$s" "$(median ${memory[$key]})" \
    "$(awk -v a="$check" -v b="$s" 'BEGIN { print a / b }')"
done
