#!/bin/bash
# The insertion calendar on a generated data set: GRIDPRT1 selects one
# client's insertions of twelve months into the work file, GRIDPRT2 prints
# the calendar with billed amounts to a printer file. Prints, for each
# program and for both durability settings of the record manager, the
# whole-run time, insertions per second and the peak memory of the program's
# process: its own memory (RssAnon: heap and stacks, what would grow with the
# client) and the mapped data and index files it touched (RssFile: the
# record manager maps the data parts, so this is the page cache of the files
# read, shared with every other process).
#
#   bench/calendar_bench.sh [BIN_DIR [SCALE [WORK_DIR [CLIENT]]]]
#
#   BIN_DIR   where orbix, gridprt1 and gridprt2 are (default build/bin)
#   SCALE     insertions of `orbix data demo --scale` (default 1000000)
#   WORK_DIR  scratch directory, emptied first (default /tmp/orbix_calendar_bench)
#   CLIENT    the client of the calendar (default BWSB, a quarter of the set)
#
# GRIDPRT1's insertions per second count the client's insertions it read
# (along MOINSERT key 2), GRIDPRT2's the work records it printed. The work
# file is made anew by every GRIDPRT1 run and written without a sync per
# insert, so GRIDPRT1 takes about as long with ORBIX_DURABLE=1 as with 0.
set -euo pipefail

bin=${1:-build/bin}
scale=${2:-1000000}
work=${3:-/tmp/orbix_calendar_bench}
client=${4:-BWSB}
export ORBIX_TODAY=${ORBIX_TODAY:-2026-03-16 09:30}
yy=${ORBIX_TODAY:2:2}

rm -rf "$work"
mkdir -p "$work"
"$bin/orbix" data demo --scale "$scale" --data "$work/data" >/dev/null
read_total=$("$bin/orbix" data export MOINSERT --data "$work/data" | grep -c "^$client,")

# The form: the client, 12 months from January, by product, billed amounts,
# to the printer.
keys="$client<Tab><Tab><Backspace><Backspace>01<Tab><Tab><Tab>B<F10>"

# measure OUT COMMAND...: runs the command (`orbix run`, which starts the
# program as its child) and writes "wall_seconds anon_kb file_kb" into OUT,
# the memory sampled every 10 ms from the child's /proc status.
measure() {
  local out=$1
  shift
  local start end anon=0 file=0 a f pid
  start=$(date +%s.%N)
  "$@" >/dev/null 2>>"$work/err.txt" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for child in $(ps -o pid= --ppid "$pid"); do
      read -r a f < <(awk '/^RssAnon/ {a=$2} /^RssFile/ {f=$2} END {print a+0, f+0}' "/proc/$child/status" 2>/dev/null ||
        echo 0 0)
      ((a > anon)) && anon=$a
      ((f > file)) && file=$f
    done
    sleep 0.01
  done
  wait "$pid"
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $anon $file" >"$out"
}

printf '%-9s %-8s %10s %10s %12s %9s %9s\n' program durable records wall_s ins_per_s anon_mb file_mb
for durable in 1 0; do
  export ORBIX_DURABLE=$durable
  measure "$work/t1.txt" "$bin/orbix" run GRIDPRT1 --data "$work/data" --keys "$keys" --screen "$work/screen1.log"
  records=$(( $(stat -c %s "$work/data/MOICA001.DAT") / 158 ))
  read -r wall1 anon1 file1 <"$work/t1.txt"
  printf '%-9s %-8s %10s %10.2f %12.0f %9.1f %9.1f\n' GRIDPRT1 "$durable" "$read_total" "$wall1" \
    "$(echo "$read_total / $wall1" | bc -l)" "$(echo "$anon1 / 1024" | bc -l)" "$(echo "$file1 / 1024" | bc -l)"

  rm -f "$work/lpt.prn"
  measure "$work/t2.txt" "$bin/orbix" run GRIDPRT2 --data "$work/data" --selection "1201${yy}PB|" \
    --printer "$work/lpt.prn" --screen "$work/screen2.log"
  read -r wall2 anon2 file2 <"$work/t2.txt"
  printf '%-9s %-8s %10s %10.2f %12.0f %9.1f %9.1f\n' GRIDPRT2 "$durable" "$records" "$wall2" \
    "$(echo "$records / $wall2" | bc -l)" "$(echo "$anon2 / 1024" | bc -l)" "$(echo "$file2 / 1024" | bc -l)"
  printf '%-9s %-8s %10s %10.2f %12.0f %9s %9s\n' both "$durable" "$records" "$(echo "$wall1 + $wall2" | bc -l)" \
    "$(echo "$records / ($wall1 + $wall2)" | bc -l)" - -
done
echo "printer file: $(stat -c %s "$work/lpt.prn") bytes, $(grep -c 'Page ' "$work/lpt.prn") pages"
