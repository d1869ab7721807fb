#!/usr/bin/env bash
# What a sysop would write instead of Jorlu: read each ticket with sed, look
# the area up in jorlu.cfg with awk, move the file with cp and rm.
set -u
cfg=$1
inbound=$(sed -n 2p "$cfg")
inbound=${inbound%$'\r'}
cd "$inbound" || exit 1
for ticket in *.TIC; do
  [ -e "$ticket" ] || continue
  { read -r area; read -r file; } < <(sed -n -e '1s/^Area //p' -e '4s/^File //p' "$ticket")
  area=${area%$'\r'}
  file=${file%$'\r'}
  dest=$(awk -v area="$area" '{ sub(/\r$/, "") }
    NR > 3 && NR % 2 == 0 { tag = toupper($0) }
    NR > 3 && NR % 2 == 1 && tag == toupper(area) { print; exit }' "$cfg")
  if [ -n "$dest" ]; then
    cp -p -- "$file" "$dest/" && rm -f -- "$ticket" "$file"
  else
    rm -f -- "$ticket"
  fi
done
