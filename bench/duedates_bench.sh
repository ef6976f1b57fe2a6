#!/bin/bash
# DUEDATES over a generated data set: the whole closing list, no client or
# vendor filter, the cut-off 12-31 of the demo year (so every insertion is
# read and tested), the printer to a file. Prints the whole-run time, the
# insertions read per second, the insertions listed, the pages and the peak
# memory of the run.
#
#   bench/duedates_bench.sh [BIN_DIR [INSERTIONS [WORK_DIR]]]
#
#   BIN_DIR     where orbix and duedates are (default build/bin)
#   INSERTIONS  records of MOINSERT (default 1000000)
#   WORK_DIR    scratch directory, emptied first (default /tmp/orbix_duedates_bench)
#
# The data set is the demo set at DEMO_SCALE insertions (default 300000, as
# large as `orbix data demo` makes today), whose data part MOINSERT.DAT is
# then repeated up to INSERTIONS records and its index rebuilt before the
# run. A repeated insertion is a duplicate of key 0, so it is listed after
# the originals of its reservation: the list keeps the demo's clients,
# vendors, publications, order texts and printed orders, with more
# insertions under each order block.
set -euo pipefail

bin=${1:-build/bin}
insertions=${2:-1000000}
work=${3:-/tmp/orbix_duedates_bench}
demo_scale=${DEMO_SCALE:-300000}
export ORBIX_TODAY=${ORBIX_TODAY:-2026-03-16 09:30}
yy=${ORBIX_TODAY:2:2}
record=196

rm -rf "$work"
mkdir -p "$work"
"$bin/orbix" data demo --scale "$demo_scale" --data "$work/data" >/dev/null 2>&1

# MOINSERT.DAT repeated up to the number of insertions asked for.
dat="$work/data/MOINSERT.DAT"
have=$(( $(stat -c %s "$dat") / record ))
if [ "$insertions" -gt "$have" ]; then
  cp "$dat" "$work/one.dat"
  while [ $(( $(stat -c %s "$dat") / record )) -lt "$insertions" ]; do cat "$work/one.dat" >>"$dat"; done
fi
truncate -s $(( insertions * record )) "$dat"
rm -f "$work/one.dat"
"$bin/orbix" data rebuild MOINSERT --data "$work/data" >/dev/null

/usr/bin/time -f '%e %M' -o "$work/time.txt" \
  "$bin/orbix" run DUEDATES --data "$work/data" --selection "1231${yy}        P" \
  --printer "$work/lpt.prn" --screen "$work/screen.log" >"$work/out.txt" 2>"$work/err.txt"
read -r wall peak_kb <"$work/time.txt"
listed=$(grep -c 'Ad: ' "$work/lpt.prn" || true)
pages=$(grep -c 'Page ' "$work/lpt.prn" || true)

printf '%-10s %8s %14s %10s %8s %12s\n' insertions wall_s read_per_s listed pages peak_mem_mb
printf '%-10s %8.2f %14.0f %10s %8s %12.1f\n' "$insertions" "$wall" "$(echo "$insertions / $wall" | bc -l)" \
  "$listed" "$pages" "$(echo "$peak_kb / 1024" | bc -l)"
