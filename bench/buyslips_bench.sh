#!/bin/bash
# BUYSLIPS on a generated data set: every insertion new, the printer to a
# file. Prints, for both durability settings of the record manager, the
# whole-run time, insertions per second and the share of the run spent in
# the record manager (RecordManager::call, from a perf profile).
#
#   bench/buyslips_bench.sh [BIN_DIR [SCALE [WORK_DIR]]]
#
#   BIN_DIR   where orbix and buyslips are (default build/bin)
#   SCALE     insertions of `orbix data demo --scale` (default 100000)
#   WORK_DIR  scratch directory, emptied first (default /tmp/orbix_buyslips_bench)
#
# The demo data set comes with printed orders; its control file MOIOCTRL is
# emptied, so that every insertion counts as new (an order number without a
# control record is drawn anew) and the run numbers and prints every one.
# The selection is the cutoff date 12-31 of the demo year alone, so every
# insertion is examined.
#
# The share is measured on a second run under `perf record` (skipped when
# perf is missing). perf samples the processor time; with durable writes
# most of the run waits for fsync inside the record manager, so the share
# of the wall time is given as 1 - (processor time outside the record
# manager) / wall time.
set -euo pipefail

bin=${1:-build/bin}
scale=${2:-100000}
work=${3:-/tmp/orbix_buyslips_bench}
export ORBIX_TODAY=${ORBIX_TODAY:-2026-03-16 09:30}
yy=${ORBIX_TODAY:2:2}

rm -rf "$work"
mkdir -p "$work"
"$bin/orbix" data demo --scale "$scale" --data "$work/demo" >/dev/null
"$bin/orbix" data create MOIOCTRL --data "$work/demo" >/dev/null

fresh() {
  rm -rf "$work/data" "$work/lpt.prn"
  cp -r "$work/demo" "$work/data"
}

run() {  # run DURABLE [COMMAND PREFIX...]: one BUYSLIPS run on a fresh copy
  local durable=$1
  shift
  fresh
  ORBIX_DURABLE=$durable "$@" "$bin/orbix" run BUYSLIPS --data "$work/data" --selection "1231$yy" \
    --keys "<wait><Enter>" --printer "$work/lpt.prn" --screen "$work/screen.log" >/dev/null 2>"$work/err.txt"
}

have_perf=0
command -v perf >/dev/null && have_perf=1

printf '%-8s %8s %12s %8s %8s %13s %13s\n' durable wall_s ins_per_s orders cpu_s rm_cpu_share rm_wall_share
for durable in 0 1; do
  start=$(date +%s.%N)
  if [ $have_perf = 1 ]; then
    run "$durable" perf stat -x, -o "$work/stat.txt" -e task-clock --
  else
    run "$durable"
  fi
  end=$(date +%s.%N)
  wall=$(echo "$end - $start" | bc -l)
  # The status row of the last screen: RECORD#, #ORDERS, #PAGES, #INSERTIONS
  # (a number too wide for its field is shown with a % in front).
  status=$(grep -E '^ +%?[0-9]+ +%?[0-9]+ +%?[0-9]+ +%?[0-9]+ ' "$work/screen.log" | tail -1 | tr -d '%')
  orders=$(echo "$status" | awk '{print $2}')
  insertions=$(echo "$status" | awk '{print $4}')
  rate=$(echo "$insertions / $wall" | bc -l)

  cpu=0 rm_cpu=0 rm_wall=0
  if [ $have_perf = 1 ]; then
    cpu=$(awk -F, '/task-clock/ {print $1 / 1000}' "$work/stat.txt")
    run "$durable" perf record -q -F 250 --call-graph dwarf,16384 -o "$work/perf.data" --
    perf report -i "$work/perf.data" --children --sort symbol --stdio --no-demangle >"$work/report.txt" 2>/dev/null
    rm_cpu=$(awk '/^ +[0-9.]+% .*_ZN5orbix8platform13RecordManager4call/ {gsub("%","",$1); print $1 / 100; exit}' \
      "$work/report.txt")
    rm_wall=$(echo "1 - $cpu * (1 - $rm_cpu) / $wall" | bc -l)
  fi
  printf '%-8s %8.2f %12.0f %8s %8.2f %13.2f %13.2f\n' "$durable" "$wall" "$rate" "$orders" "$cpu" "$rm_cpu" "$rm_wall"
done
