#!/usr/bin/env bash
# BUYSLIPS at several stations at once on one data directory, as the clerks
# of one installation run it: each station has its own suffix and its own
# configuration (a small orbix.json with the data directory and the station
# suffix, named by ORBIX_CONFIG), its own printer file, screen log and
# context file. All stations are started together, with the same selection.
#
#   bench/buyslips_stations.sh BIN_DIR DATA_DIR WORK_DIR STATIONS SELECTION
#
# Station N (001, 002, ...) writes WORK_DIR/orbixN.json, prints to
# WORK_DIR/lptN.prn, logs its screens to WORK_DIR/screenN.log and its errors
# to WORK_DIR/errN.txt. ORBIX_DURABLE and ORBIX_TODAY reach the stations as
# they are set. Prints the wall time in seconds from the first start to the
# last end; exits 1, naming the station, when a station did not end normally.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: bench/buyslips_stations.sh BIN_DIR DATA_DIR WORK_DIR STATIONS SELECTION" >&2
  exit 2
fi
bin=$1 data=$2 work=$3 stations=$4 selection=$5
case "$stations" in
  '' | *[!0-9]* | 0*) echo "buyslips_stations: STATIONS must be a count from 1 to 999, not '$stations'" >&2; exit 2 ;;
esac
[ "$stations" -le 999 ] || { echo "buyslips_stations: at most 999 stations (three-digit suffixes), not $stations" >&2; exit 2; }
[ -x "$bin/orbix" ] || { echo "buyslips_stations: no orbix in $bin (build it first)" >&2; exit 2; }
[ -d "$data" ] || { echo "buyslips_stations: no data directory $data" >&2; exit 2; }
mkdir -p "$work"
data=$(cd "$data" && pwd)

suffixes=()
for ((i = 1; i <= stations; i++)); do
  s=$(printf '%03d' "$i")
  suffixes+=("$s")
  printf '{"data_directory": "%s", "station_suffix": "%s"}\n' "$data" "$s" >"$work/orbix$s.json"
  rm -f "$work/lpt$s.prn" "$work/screen$s.log" "$work/err$s.txt" "$work/context$s.json"
done

# The configurations are written first, so that the stations start within
# a few milliseconds of each other.
pids=()
start=$(date +%s.%N)
for s in "${suffixes[@]}"; do
  ORBIX_CONFIG="$work/orbix$s.json" "$bin/orbix" run BUYSLIPS --selection "$selection" --keys "<wait><Enter>" \
    --printer "$work/lpt$s.prn" --screen "$work/screen$s.log" --context "$work/context$s.json" \
    >/dev/null 2>"$work/err$s.txt" &
  pids+=($!)
done
failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${suffixes[$i]} (exit $?, see $work/err${suffixes[$i]}.txt)")
done
end=$(date +%s.%N)

if ((${#failed[@]})); then
  echo "buyslips_stations: station ${failed[*]} did not end normally" >&2
  exit 1
fi
echo "$end - $start" | bc -l
