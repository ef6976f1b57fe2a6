#!/bin/bash
# SKEDPREP and SKEDPRNT on a generated data set: the schedule of one client,
# by campaign, all months, gross amounts, to the report file. Prints, for
# each durability setting of the record manager, the time and peak memory of
# each stage, insertions per second of each, and the whole run.
#
#   bench/schedule_bench.sh [BIN_DIR [SCALE [CLIENT [WORK_DIR [DURABLE...]]]]]
#
#   BIN_DIR   where orbix, skedprep and skedprnt are (default build/bin)
#   SCALE     insertions of the data set (default 1000000)
#   CLIENT    the client scheduled (default HLHW; the demo's four clients
#             share the insertions about equally)
#   WORK_DIR  scratch directory, emptied first (default /tmp/orbix_schedule_bench)
#   DURABLE   the ORBIX_DURABLE values to run (default "0 1")
#
# `orbix data demo --scale` fails above about 310,000 insertions today, so a
# larger SCALE is made as a demo set of at most 250,000 whose MOINSERT data
# part is repeated until it holds SCALE insertions (the repeats are the same
# insertions again, which the schedule takes like any others); the index is
# then rebuilt before the timed runs.
#
# SKEDPREP runs alone first (`orbix run` stops at its hand-on), so that the
# work file it leaves is timed apart from the printing; SKEDPRNT then prints
# that work file. "read" is the client's insertions SKEDPREP examined,
# "selected" those in the work file; SKEDPREP's rate is per insertion read,
# SKEDPRNT's per insertion printed. Peak memory is the largest resident set
# of the stage's processes (GNU time).
set -euo pipefail

bin=${1:-build/bin}
scale=${2:-1000000}
client=${3:-HLHW}
work=${4:-/tmp/orbix_schedule_bench}
shift $(($# < 4 ? $# : 4))
durables=${*:-0 1}
export ORBIX_TODAY=${ORBIX_TODAY:-2026-03-16 09:30}

selection=$(printf 'C%-4s%24sNG%6sS' "$client" '' '')

rm -rf "$work"
mkdir -p "$work"
start=$(date +%s.%N)
copies=$(( (scale + 249999) / 250000 ))
ORBIX_DURABLE=0 "$bin/orbix" data demo --scale $(( scale / copies )) --data "$work/data" >/dev/null 2>"$work/demo.txt"
if [ "$copies" -gt 1 ]; then
  one="$work/MOINSERT.one"
  mv "$work/data/MOINSERT.DAT" "$one"
  for ((i = 0; i < copies; i++)); do cat "$one" >>"$work/data/MOINSERT.DAT"; done
  rm -f "$one" "$work/data/MOINSERT.IDX" "$work/data/MOINSERT.IDX-lock"
  "$bin/orbix" data rebuild MOINSERT --data "$work/data" >/dev/null
fi
end=$(date +%s.%N)
total=$(( $(stat -c %s "$work/data/MOINSERT.DAT") / 196 ))
printf 'data set: %s insertions (%s copies of a demo set) made in %.1f s\n' "$total" "$copies" \
  "$(echo "$end - $start" | bc -l)"

stage() {  # stage PROGRAM DURABLE: one program of the run, timed; sets wall and rss
  local program=$1 durable=$2
  local t0 t1
  t0=$(date +%s.%N)
  ORBIX_DURABLE=$durable /usr/bin/time -f '%M' -o "$work/rss.txt" "$bin/orbix" run "$program" --data "$work/data" \
    --selection "$selection" --screen "$work/screen.log" >"$work/out.txt" 2>"$work/err.txt"
  t1=$(date +%s.%N)
  wall=$(echo "$t1 - $t0" | bc -l)
  rss=$(tail -1 "$work/rss.txt")
}

printf '%-8s %9s %9s %10s %9s %10s %10s %9s %10s %8s\n' durable read selected prep_s prep_ins/s prep_rss_kb \
  print_s print_ins/s print_rss_kb whole_s
for durable in $durables; do
  stage SKEDPREP "$durable"
  prep_wall=$wall prep_rss=$rss
  # The last status row of SKEDPREP: client, records processed, records selected.
  status=$(grep -E "^ +$client +%?[0-9]+ +%?[0-9]+ *$" "$work/screen.log" | tail -1 | tr -d '%')
  read_count=$(echo "$status" | awk '{print $2}')
  selected=$(echo "$status" | awk '{print $3}')
  stage SKEDPRNT "$durable"
  print_wall=$wall print_rss=$rss
  printed=$(grep -a -c '^      [0-9][0-9]-[0-9][0-9]-[0-9][0-9] ' "$work/data/REPORT.001" || true)
  printf '%-8s %9s %9s %10.2f %9.0f %10s %10.2f %9.0f %10s %8.2f\n' "$durable" "$read_count" "$selected" \
    "$prep_wall" "$(echo "$read_count / $prep_wall" | bc -l)" "$prep_rss" "$print_wall" \
    "$(echo "$printed / $print_wall" | bc -l)" "$print_rss" "$(echo "$prep_wall + $print_wall" | bc -l)"
done
