#!/usr/bin/env bash
# Jorlu's benchmark: jorlu against the floor its design sets (one interpreter
# run per moved ticket) and against a sysop's shell script, the interpreter's
# start against /bin/true, and jorlu's peak memory at 10 and 1,200 tickets.
# Measured side by side, interleaved, medians of the rounds.
#
#   bench/bench.sh [--smoke] [--tickets N] [--rounds R]
#
# Full mode exits non-zero when a goal is missed; --smoke (small N, for CI)
# fails only when a file was not moved. BENCH_DIR picks the disk (default /var/tmp).
set -euo pipefail

smoke=0
tickets=300
rounds=3
while (($#)); do
  case $1 in
    --smoke) smoke=1; tickets=20; rounds=1 ;;
    --tickets) tickets=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    *) echo "usage: $0 [--smoke] [--tickets N] [--rounds R]" >&2; exit 2 ;;
  esac
  shift
done

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJORLU_TESTS=OFF \
  -DJORLU_SANITIZE=OFF -DJORLU_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null
runner="$build/bin/bench_runner"
jorlu="$build/bin/jorlu"
comspec="$build/bin/command.com"
unset COMSPEC DOSDRIVES JORLU_DOSSTATE

work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/jorlu-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
areas=20
blob=$(printf '%02048d' 0)

# make_tree DIR N: a BBS of N tickets over 20 areas, every 50th an orphan.
make_tree() {
  local dir=$1 n=$2 i a
  mkdir -p "$dir/bbs/in"
  {
    printf '%s\r\n%s\r\nN\r\n' "$dir/bbs" "$dir/bbs/in"
    for ((a = 1; a <= areas; a++)); do
      mkdir -p "$dir/files/area$a"
      printf 'AREA%04d\r\n%s\r\n' "$a" "$dir/files/area$a"
    done
  } >"$dir/bbs/jorlu.cfg"
  : >"$dir/moves"
  for ((i = 1; i <= n; i++)); do
    a=$((i % areas + 1))
    local tag
    tag=$(printf 'AREA%04d' "$a")
    ((i % 50 == 0)) && tag=ORPHANAR
    printf 'Area %s\r\nOrigin 2:292/854\r\nFrom 2:292/854\r\nFile F%05d.ZIP\r\nDesc bench file\r\nCrc 00000000\r\n' \
      "$tag" "$i" >"$dir/bbs/in/T$(printf %05d "$i").TIC"
    printf '%s' "$blob" >"$dir/bbs/in/F$(printf %05d "$i").ZIP"
    [ "$tag" = ORPHANAR ] || printf 'F%05d.ZIP %s\n' "$i" "$dir/files/area$a" >>"$dir/moves"
  done
}

# check_moved DIR N: every non-orphan file in its area, no ticket left.
check_moved() {
  local dir=$1 n=$2 missing=0 i a
  for ((i = 1; i <= n; i++)); do
    a=$((i % areas + 1))
    if ((i % 50 == 0)); then
      [ -f "$dir/bbs/in/F$(printf %05d "$i").ZIP" ] || missing=$((missing + 1))
    else
      [ -f "$dir/files/area$a/F$(printf %05d "$i").ZIP" ] || missing=$((missing + 1))
      [ ! -e "$dir/bbs/in/F$(printf %05d "$i").ZIP" ] || missing=$((missing + 1))
    fi
  done
  if ls "$dir/bbs/in" | grep -q '\.TIC$'; then missing=$((missing + 1)); fi
  echo "$missing"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

make_tree "$work/template" "$tickets"
# A fresh copy of the template whose jorlu.cfg names the copy.
fresh() {
  rm -rf "$work/run"
  cp -a "$work/template" "$work/run"
  sed -i "s|$work/template|$work/run|" "$work/run/bbs/jorlu.cfg"
  sync
}

# run_jorlu DIR N: runs jorlu on the tree of N tickets in DIR and prints
# "seconds peak_rss_kib". A file left unmoved is noted in $work/unmoved (it is
# called in a command substitution, so no variable could carry it back).
run_jorlu() {
  local dir=$1 n=$2 bad
  "$runner" run "$dir/bbs" "$jorlu"
  bad=$(check_moved "$dir" "$n")
  if ((bad)); then
    echo "jorlu left $bad file(s) unmoved at $n tickets" >&2
    echo "$n" >>"$work/unmoved"
  fi
}

jorlu_times=() floor_times=() script_times=() rem_times=() true_times=()
failed=0
spawns=$((smoke ? 50 : 500))
for ((r = 1; r <= rounds; r++)); do
  fresh
  read -r t _ <<<"$(run_jorlu "$work/run" "$tickets")"
  jorlu_times+=("$t")
  fresh
  sed "s|$work/template|$work/run|" "$work/template/moves" >"$work/run/moves"
  floor_times+=("$("$runner" floor "$work/run/bbs/in" "$comspec" "$work/run/moves")")
  fresh
  start=$(date +%s.%N)
  bash "$here/bench/sysop_move.sh" "$work/run/bbs/jorlu.cfg"
  script_times+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')")
  rem_times+=("$("$runner" repeat "$spawns" "$work" "$comspec" "/C rem")")
  true_times+=("$("$runner" repeat "$spawns" "$work" /bin/true "/C rem")")
done

rm -rf "$work/run" "$work/template"
# peak_rss N: the median peak RSS of jorlu over the rounds on fresh trees of N.
peak_rss() {
  local n=$1 r rss values=()
  for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/mem"
    make_tree "$work/mem" "$n"
    read -r _ rss <<<"$(run_jorlu "$work/mem" "$n")"
    values+=("$rss")
  done
  rm -rf "$work/mem"
  median "${values[@]}"
}
big=$((smoke ? 100 : 1200))
rss_small=$(peak_rss 10)
rss_big=$(peak_rss "$big")

jorlu_s=$(median "${jorlu_times[@]}")
floor_s=$(median "${floor_times[@]}")
script_s=$(median "${script_times[@]}")
rem_s=$(median "${rem_times[@]}")
true_s=$(median "${true_times[@]}")
r_floor=$(ratio "$jorlu_s" "$floor_s")
r_script=$(ratio "$jorlu_s" "$script_s")
r_start=$(ratio "$rem_s" "$true_s")
r_rss=$(ratio "$rss_big" "$rss_small")

echo "Jorlu benchmark: $tickets tickets, $rounds round(s), medians, on $(df -T "${BENCH_DIR:-/var/tmp}" | awk 'NR == 2 { print $2 }')"
printf '  %-34s %9.3f s  (%.3f ms a ticket)\n' "jorlu" "$jorlu_s" "$(awk -v s="$jorlu_s" -v n="$tickets" 'BEGIN { print s * 1000 / n }')"
printf '  %-34s %9.3f s\n' "floor: one batch run per move" "$floor_s"
printf '  %-34s %9.3f s\n' "sysop script (sed, awk, cp, rm)" "$script_s"
printf '  %-34s %9.3f s  (%d starts)\n' 'command.com "/C rem"' "$rem_s" "$spawns"
printf '  %-34s %9.3f s  (%d starts)\n' "/bin/true" "$true_s" "$spawns"
printf '  %-34s %9s KiB at 10, %s KiB at %d tickets\n' "jorlu peak RSS" "$rss_small" "$rss_big" "$big"
echo
check() {  # name value goal
  local verdict=ok
  awk -v v="$2" -v g="$3" 'BEGIN { exit !(v <= g) }' || verdict=MISSED
  printf '  %-28s %7s  (goal <= %s)  %s\n' "$1" "$2" "$3" "$verdict"
  [ "$verdict" = ok ] || goal_missed=1
}
goal_missed=0
check "jorlu / floor" "$r_floor" 1.25
check "jorlu / sysop script" "$r_script" 0.15
check "interpreter / /bin/true" "$r_start" 2
check "RSS growth 10 -> $big" "$r_rss" 1.15

[ -s "$work/unmoved" ] && failed=1
((failed)) && exit 1
((smoke)) && exit 0
((goal_missed)) && exit 1
exit 0
