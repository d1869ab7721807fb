#!/usr/bin/env bash
# Jorlu's benchmark: jorlu against the floor its design sets (one interpreter
# run per moved ticket) and against a sysop's shell script, the interpreter's
# start against /bin/true, jorlu's peak memory at 10 and 1,200 tickets, the
# cost of a ticket against the size of its area (0, 20,000, 100,000 files)
# and against the size of the run (300, 3,000, 10,000 tickets); what checking
# the Size and Crc a ticket states costs a ticket (jorlu on tickets that state
# both against tickets that state neither, the floor with the copy's check
# against without), and the CRC's own speed each way this CPU has. Measured
# side by side, interleaved, medians of the rounds.
#
#   bench/bench.sh [--smoke] [--tickets N] [--rounds R] [--build-only | --no-build]
#                  [--before REV] [--big | --big-only]
#
# --big adds a 1 GiB file moved by the move batch as jorlu runs it, its size
# and CRC stated, against the same move by hand (cp, sync, rm, sync; goal:
# within 1.1 times), against cp plus sync alone (which leaves the source: a
# move also pays for the 1 GiB deletion) and against the batch unchecked;
# --big-only measures only that and the CRC's speed. Neither runs under
# --smoke.
#
# Full mode exits non-zero when a goal is missed; --smoke (small sizes, for
# CI) fails only when a file was not moved. The script builds its own Release
# tree (build/bench) first: --build-only does only that, --no-build uses the
# tree as it is and skips (exit 77, what ctest takes for a skip) when it is
# not built. BENCH_DIR picks the disk (default /var/tmp).
#
# --before REV measures only what the flushes of a change cost: jorlu and the
# floor a ticket, as built from the commit REV (its sources taken with git
# archive into build/bench-before-REV) and as built from this tree, side by
# side, interleaved, on ext4 (/var/tmp) and on tmpfs (/dev/shm); it fails when
# this tree's jorlu is above 1.25 times its floor on either.
set -euo pipefail

smoke=0
tickets=300
rounds=3
build_step=1
measure=1
before_rev=""
big_file=0
big_only=0
while (($#)); do
  case $1 in
    --smoke) smoke=1; tickets=20; rounds=1 ;;
    --big) big_file=1 ;;
    --big-only) big_file=1; big_only=1 ;;
    --tickets) tickets=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --build-only) measure=0 ;;
    --no-build) build_step=0 ;;
    --before) before_rev=$2; shift ;;
    *) echo "usage: $0 [--smoke] [--tickets N] [--rounds R] [--build-only | --no-build] [--before REV] [--big | --big-only]" >&2; exit 2 ;;
  esac
  shift
done
((smoke)) && big_file=0 big_only=0

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/revision_build.sh"
build="$here/build/bench"
if ((build_step)); then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJORLU_TESTS=OFF \
    -DJORLU_SANITIZE=OFF -DJORLU_BENCH=ON >/dev/null
  cmake --build "$build" >/dev/null
fi
((measure)) || exit 0
runner="$build/bin/bench_runner"
jorlu="$build/bin/jorlu"
comspec="$build/bin/command.com"
for program in "$runner" "$jorlu" "$comspec"; do
  [ -x "$program" ] && continue
  if ((!build_step)); then
    echo "$0: skipped: the benchmark tree $build is not built (bench/bench.sh --build-only, or tools/test.sh, builds it)"
    exit 77
  fi
  echo "$0: no $program: build first (bench/bench.sh --build-only)" >&2
  exit 2
done
unset COMSPEC DOSDRIVES JORLU_DOSSTATE JORLU_STATED

areas=20
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# fresh_copy FROM TO: a copy of the tree FROM whose jorlu.cfg names the copy.
fresh_copy() {
  rm -rf "$2"
  cp -a "$1" "$2"
  sed -i "s|$1|$2|" "$2/bbs/jorlu.cfg"
  sync
}

if [ -n "$before_rev" ]; then
  old=$(revision_build "$here" "$before_rev")
  declare -A jorlu_of=([before]="$old/bin/jorlu" [after]="$jorlu")
  declare -A comspec_of=([before]="$old/bin/command.com" [after]="$comspec")
  echo "Flush cost: $tickets tickets, $rounds round(s), medians, ms a ticket; before = $before_rev;"
  echo "ratio: jorlu / floor (goal <= 1.25 after)"
  printf '  %-8s %-6s %12s %12s %12s %12s %13s %13s\n' disk fs "jorlu before" "jorlu after" \
    "floor before" "floor after" "ratio before" "ratio after"
  over=0
  for disk in /var/tmp /dev/shm; do
    dir=$(mktemp -d "$disk/jorlu-bench-XXXXXX")
    "$runner" tree "$dir/template" "$tickets" "$areas" 50
    declare -A times=()
    for ((r = 1; r <= rounds; r++)); do
      for side in before after; do
        fresh_copy "$dir/template" "$dir/run"
        read -r t _ <<<"$("$runner" run "$dir/run/bbs" "${jorlu_of[$side]}")"
        if [ -n "$(find "$dir/run/bbs/in" -name '*.TIC')" ]; then
          echo "$side: jorlu left tickets on $disk" >&2
          over=1
        fi
        times[jorlu_$side]+=" $t"
        fresh_copy "$dir/template" "$dir/run"
        sed "s|$dir/template|$dir/run|" "$dir/template/moves" >"$dir/run/moves"
        times[floor_$side]+=" $("$runner" floor "$dir/run/bbs/in" "${comspec_of[$side]}" "$dir/run/moves")"
      done
    done
    rm -rf "$dir"
    declare -A ms=()
    for key in jorlu_before jorlu_after floor_before floor_after; do
      ms[$key]=$(awk -v s="$(median ${times[$key]})" -v n="$tickets" 'BEGIN { printf "%.3f", s * 1000 / n }')
    done
    r_before=$(ratio "${ms[jorlu_before]}" "${ms[floor_before]}")
    r_after=$(ratio "${ms[jorlu_after]}" "${ms[floor_after]}")
    verdict=ok
    awk -v v="$r_after" 'BEGIN { exit !(v <= 1.25) }' || { verdict=MISSED; over=1; }
    printf '  %-8s %-6s %12s %12s %12s %12s %13s %7s %s\n' "$disk" \
      "$(df --output=fstype "$disk" | tail -1)" "${ms[jorlu_before]}" "${ms[jorlu_after]}" \
      "${ms[floor_before]}" "${ms[floor_after]}" "$r_before" "$r_after" "$verdict"
  done
  exit "$over"
fi

work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/jorlu-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The CRC's speed each way, in GB/s: blocks of 64 KiB as a copy feeds it, and
# 256 MiB at once from memory.
crc_speeds() {
  "$runner" crc "$((smoke ? 64 : 2048))" | while read -r way block gbs _; do
    printf '  %-34s %9s GB/s  (%s)\n' "CRC-32, $way" "$gbs" \
      "$( ((block == 65536)) && echo "64 KiB blocks" || echo "256 MiB at once")"
  done
}

# The 1 GiB move: the batch jorlu writes, run as jorlu runs it with the file's
# size and CRC stated, against the move by hand, cp plus sync alone and the
# batch unchecked; the file is made and flushed once and moved back after
# each move.
big_move() {
  local dir="$work/big" crc t_cp r cp_times=() hand_times=() checked_times=() plain_times=()
  mkdir -p "$dir/in" "$dir/area"
  crc=$("$runner" big "$dir/in/BIG.ZIP" 1024)
  printf '@echo off\r\ncopy D:\\in\\BIG.ZIP D:\\area >nul\r\nif not errorlevel 1 if exist D:\\area\\BIG.ZIP del D:\\in\\BIG.ZIP\r\n' \
    >"$dir/in/jotemp.bat"
  sync
  # moved WHAT: the file put back after WHAT moved it.
  moved() {
    if [ ! -f "$dir/area/BIG.ZIP" ] || [ -e "$dir/in/BIG.ZIP" ]; then
      echo "$1 did not move the 1 GiB file" >&2
      echo big >>"$work/unmoved"
      return 1
    fi
    mv "$dir/area/BIG.ZIP" "$dir/in/BIG.ZIP"
    sync
  }
  # batch [STATED]: seconds of one run of the batch.
  batch() {
    local t
    read -r t _ <<<"$(DOSDRIVES="D:=$dir" JORLU_STATED="${1:-}" \
      "$runner" run "$dir/in" "$comspec" "/C command /c jotemp.bat")"
    moved "the batch" && echo "$t"
  }
  by_hand() {
    local t
    read -r t _ <<<"$("$runner" run "$dir" /bin/sh -c 'cp in/BIG.ZIP area/ && sync && rm in/BIG.ZIP && sync')"
    moved "cp and rm" && echo "$t"
  }
  for ((r = 1; r <= rounds; r++)); do
    read -r t_cp _ <<<"$("$runner" run "$dir" /bin/sh -c 'cp in/BIG.ZIP area/ && sync')"
    cp_times+=("$t_cp")
    rm "$dir/area/BIG.ZIP"
    sync
    hand_times+=("$(by_hand)")
    # Each first in every other round: the one after another move finds
    # the disk busier.
    if ((r % 2)); then
      checked_times+=("$(batch "1073741824 $crc D:\\in\\BIG.ZIP")")
      plain_times+=("$(batch)")
    else
      plain_times+=("$(batch)")
      checked_times+=("$(batch "1073741824 $crc D:\\in\\BIG.ZIP")")
    fi
  done
  rm -rf "$dir"
  big_cp=$(median "${cp_times[@]}")
  big_hand=$(median "${hand_times[@]}")
  big_checked=$(median "${checked_times[@]}")
  big_plain=$(median "${plain_times[@]}")
}

if ((big_only)); then
  echo "Jorlu benchmark, the 1 GiB move: $rounds round(s), medians, on $(df -T "${BENCH_DIR:-/var/tmp}" | awk 'NR == 2 { print $2 }')"
  crc_speeds
  big_move
  printf '  %-34s %9.3f s\n' "cp + sync" "$big_cp" "cp, sync, rm, sync (a move by hand)" \
    "$big_hand" "batch, size and CRC checked" "$big_checked" "batch, unchecked" "$big_plain"
  echo
  verdict=ok
  r_big=$(ratio "$big_checked" "$big_hand")
  awk -v v="$r_big" 'BEGIN { exit !(v <= 1.1) }' || verdict=MISSED
  printf '  %-28s %7s  (goal <= %s)  %s\n' "1 GiB checked / by hand" "$r_big" 1.1 "$verdict"
  printf '  %-28s %7s\n' "1 GiB checked / cp + sync" "$(ratio "$big_checked" "$big_cp")" \
    "1 GiB checked / unchecked" "$(ratio "$big_checked" "$big_plain")"
  [ -s "$work/unmoved" ] && exit 1
  [ "$verdict" = ok ] || exit 1
  exit 0
fi

# make_tree DIR N: a BBS of N tickets over 20 areas, every 50th an orphan.
make_tree() { "$runner" tree "$1" "$2" "$areas" 50; }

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

make_tree "$work/template" "$tickets"
# The same tickets stating neither Size nor Crc.
"$runner" tree "$work/plain-template" "$tickets" "$areas" 50 plain
# A fresh copy of the template whose jorlu.cfg names the copy.
fresh() { fresh_copy "$work/template" "$work/run"; }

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
plain_times=() floor_plain_times=()
failed=0
spawns=$((smoke ? 50 : 500))
# The cost of a ticket against its area's size: $area_tickets tickets into
# one area that already holds that many empty files (made once, kept across
# rounds: each run's files are taken out again).
if ((smoke)); then area_sizes=(0 2000 5000) run_sizes=(20 60 200) area_tickets=20
else area_sizes=(0 20000 100000) run_sizes=(300 3000 10000) area_tickets=200; fi
"$runner" tree "$work/area-template" "$area_tickets" 1 0
for size in "${area_sizes[@]}"; do "$runner" fill "$work/area$size" "$size"; done
# run_area SIZE: seconds of jorlu moving the tickets into the area of SIZE files.
run_area() {
  local size=$1 area="$work/area$1" t i missing=0
  rm -rf "$work/arun"
  cp -a "$work/area-template" "$work/arun"
  sed -i -e "s|$work/area-template/files/area1|$area|" -e "s|$work/area-template|$work/arun|" \
    "$work/arun/bbs/jorlu.cfg"
  sync
  read -r t _ <<<"$("$runner" run "$work/arun/bbs" "$jorlu")"
  for ((i = 1; i <= area_tickets; i++)); do
    [ -f "$area/$(printf F%05d.ZIP "$i")" ] || missing=$((missing + 1))
  done
  if ((missing)); then
    echo "jorlu left $missing file(s) unmoved into an area of $size files" >&2
    echo "$size" >>"$work/unmoved"
  fi
  find "$area" -maxdepth 1 -type f ! -name 'A??????.DAT' -delete
  echo "$t"
}
# The cost of a ticket against the size of the run.
for n in "${run_sizes[@]}"; do make_tree "$work/run-template$n" "$n"; done
# run_size N: seconds of jorlu on a fresh tree of N tickets.
run_size() {
  local n=$1 t
  rm -rf "$work/rrun"
  cp -a "$work/run-template$n" "$work/rrun"
  sed -i "s|$work/run-template$n|$work/rrun|" "$work/rrun/bbs/jorlu.cfg"
  sync
  read -r t _ <<<"$(run_jorlu "$work/rrun" "$n")"
  echo "$t"
}
declare -A area_times run_times
for ((r = 1; r <= rounds; r++)); do
  for size in "${area_sizes[@]}"; do area_times[$size]+=" $(run_area "$size")"; done
  for n in "${run_sizes[@]}"; do run_times[$n]+=" $(run_size "$n")"; done
done
rm -rf "$work"/area* "$work"/run-template* "$work/rrun"

for ((r = 1; r <= rounds; r++)); do
  fresh
  read -r t _ <<<"$(run_jorlu "$work/run" "$tickets")"
  jorlu_times+=("$t")
  fresh
  sed "s|$work/template|$work/run|" "$work/template/moves" >"$work/run/moves"
  floor_times+=("$("$runner" floor "$work/run/bbs/in" "$comspec" "$work/run/moves")")
  fresh_copy "$work/plain-template" "$work/run"
  read -r t _ <<<"$(run_jorlu "$work/run" "$tickets")"
  plain_times+=("$t")
  fresh
  sed "s|$work/template|$work/run|" "$work/template/moves" >"$work/run/moves"
  floor_plain_times+=("$("$runner" floor "$work/run/bbs/in" "$comspec" "$work/run/moves" unchecked)")
  fresh
  start=$(date +%s.%N)
  bash "$here/bench/sysop_move.sh" "$work/run/bbs/jorlu.cfg"
  script_times+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')")
  rem_times+=("$("$runner" repeat "$spawns" "$work" "$comspec" "/C rem")")
  true_times+=("$("$runner" repeat "$spawns" "$work" /bin/true "/C rem")")
done

rm -rf "$work/run" "$work/template" "$work/plain-template"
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
plain_s=$(median "${plain_times[@]}")
floor_plain_s=$(median "${floor_plain_times[@]}")
r_checked=$(ratio "$jorlu_s" "$plain_s")
r_floor_checked=$(ratio "$floor_s" "$floor_plain_s")
((big_file)) && big_move
script_s=$(median "${script_times[@]}")
rem_s=$(median "${rem_times[@]}")
true_s=$(median "${true_times[@]}")
r_floor=$(ratio "$jorlu_s" "$floor_s")
r_script=$(ratio "$jorlu_s" "$script_s")
r_start=$(ratio "$rem_s" "$true_s")
r_rss=$(ratio "$rss_big" "$rss_small")
# Milliseconds a ticket, from the median seconds of a size.
per_ticket() {  # count seconds...
  local n=$1
  shift
  awk -v s="$(median "$@")" -v n="$n" 'BEGIN { printf "%.3f", s * 1000 / n }'
}
declare -A area_ms run_ms
for size in "${area_sizes[@]}"; do area_ms[$size]=$(per_ticket "$area_tickets" ${area_times[$size]}); done
for n in "${run_sizes[@]}"; do run_ms[$n]=$(per_ticket "$n" ${run_times[$n]}); done
small_area=${area_sizes[0]} big_area=${area_sizes[2]}
small_run=${run_sizes[0]} big_run=${run_sizes[2]}
r_area=$(ratio "${area_ms[$big_area]}" "${area_ms[$small_area]}")
r_run=$(ratio "${run_ms[$big_run]}" "${run_ms[$small_run]}")

echo "Jorlu benchmark: $tickets tickets, $rounds round(s), medians, on $(df -T "${BENCH_DIR:-/var/tmp}" | awk 'NR == 2 { print $2 }')"
printf '  %-34s %9.3f s  (%.3f ms a ticket)\n' "jorlu" "$jorlu_s" "$(awk -v s="$jorlu_s" -v n="$tickets" 'BEGIN { print s * 1000 / n }')"
printf '  %-34s %9.3f s\n' "jorlu, tickets stating no Size/Crc" "$plain_s"
printf '  %-34s %9.3f s\n' "floor: one batch run per move" "$floor_s"
printf '  %-34s %9.3f s\n' "floor, nothing stated to the copy" "$floor_plain_s"
printf '  %-34s %9.3f s\n' "sysop script (sed, awk, cp, rm)" "$script_s"
printf '  %-34s %9.3f s  (%d starts)\n' 'command.com "/C rem"' "$rem_s" "$spawns"
printf '  %-34s %9.3f s  (%d starts)\n' "/bin/true" "$true_s" "$spawns"
printf '  %-34s %9s KiB at 10, %s KiB at %d tickets\n' "jorlu peak RSS" "$rss_small" "$rss_big" "$big"
for size in "${area_sizes[@]}"; do
  printf '  %-34s %9.3f ms a ticket\n' "$area_tickets tickets, area of $size files" "${area_ms[$size]}"
done
for n in "${run_sizes[@]}"; do
  printf '  %-34s %9.3f ms a ticket\n' "a run of $n tickets" "${run_ms[$n]}"
done
crc_speeds
if ((big_file)); then
  printf '  %-34s %9.3f s\n' "1 GiB: cp + sync" "$big_cp" "1 GiB: cp, sync, rm, sync" "$big_hand" \
    "1 GiB: batch, size and CRC checked" "$big_checked" "1 GiB: batch, unchecked" "$big_plain"
fi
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
check "area of $big_area / of $small_area" "$r_area" 1.3
check "run of $big_run / of $small_run" "$r_run" 1.25
check "jorlu, stated / none stated" "$r_checked" 1.1
check "floor, checked / unchecked" "$r_floor_checked" 1.1
if ((big_file)); then
  check "1 GiB checked / by hand" "$(ratio "$big_checked" "$big_hand")" 1.1
  # The CRC's own share is its speed above (about 0.03 s a GiB folded in
  # 512-bit registers); the difference of two moves is mostly the disk's.
  printf '  %-28s %7s\n' "1 GiB checked / unchecked" "$(ratio "$big_checked" "$big_plain")"
  printf '  %-28s %7s  (a move against a copy)\n' "1 GiB checked / cp + sync" \
    "$(ratio "$big_checked" "$big_cp")"
fi

[ -s "$work/unmoved" ] && failed=1
((failed)) && exit 1
((smoke)) && exit 0
((goal_missed)) && exit 1
exit 0
