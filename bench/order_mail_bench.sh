#!/bin/bash
# BUYSLIPS with and without order mail over the demo set, then `orbix send`
# over the outbox it filled: what e-mailing each printed order costs. Prints,
# for each run, the whole-run time, the orders put in the outbox, the time
# per order and the peak memory.
#
#   bench/order_mail_bench.sh [BIN_DIR [DEMO_SCALE [WORK_DIR]]]
#
#   BIN_DIR     where orbix and buyslips are (default build/bin)
#   DEMO_SCALE  insertions of the demo set (default 20000: about 3,600 orders,
#               2,600 of them with an address)
#   WORK_DIR    scratch directory, emptied first (default /tmp/orbix_order_mail_bench)
#
# Both BUYSLIPS runs print every order of the set (cut-off 12-31 of the demo
# year) to a printer file, with the syncs of ORBIX_DURABLE as set. The send
# command takes the message and drops it (/bin/sh -c 'cat >/dev/null'), so
# the send run measures orbix send itself: the message made with GMime, the
# steps written and synced, the watcher process, the move to sent/.
set -euo pipefail

bin=${1:-build/bin}
scale=${2:-20000}
work=${3:-/tmp/orbix_order_mail_bench}
export ORBIX_TODAY=${ORBIX_TODAY:-2026-03-16 09:30}
yy=${ORBIX_TODAY:2:2}

rm -rf "$work"
mkdir -p "$work"
for set in off on; do
  "$bin/orbix" data demo --scale "$scale" --data "$work/$set" >/dev/null 2>&1
done
python3 - "$work/on/orbix.json" <<'PY'
import json, sys
path = sys.argv[1]
config = json.load(open(path))
config["order_mail"] = {"outbox": "outbox", "sender": "orders@agency.example",
                        "send_command": "/bin/sh -c 'cat >/dev/null'"}
json.dump(config, open(path, "w"), indent=2)
PY

printf '%-22s %8s %8s %12s %12s\n' run wall_s orders ms_per_order peak_mem_mb
for set in off on; do
  /usr/bin/time -f '%e %M' -o "$work/time.txt" \
    "$bin/orbix" run BUYSLIPS --data "$work/$set" --selection "1231${yy}" --keys '<wait><Enter>' \
    --printer "$work/$set.prn" >"$work/out.txt" 2>"$work/err.txt"
  read -r wall peak_kb <"$work/time.txt"
  orders=$( { find "$work/$set/outbox" -maxdepth 1 -name '*.json' 2>/dev/null || true; } | wc -l)
  per=$( [ "$orders" -gt 0 ] && echo "$wall * 1000 / $orders" | bc -l || echo 0)
  printf '%-22s %8.2f %8s %12.2f %12.1f\n' "buyslips mail $set" "$wall" "$orders" "$per" "$(echo "$peak_kb / 1024" | bc -l)"
done
cmp -s "$work/off.prn" "$work/on.prn" || echo "the printer files differ" >&2

/usr/bin/time -f '%e %M' -o "$work/time.txt" "$bin/orbix" send --data "$work/on" >"$work/out.txt" 2>"$work/err.txt"
read -r wall peak_kb <"$work/time.txt"
sent=$(find "$work/on/outbox/sent" -name '*.json' | wc -l)
printf '%-22s %8.2f %8s %12.2f %12.1f\n' "orbix send" "$wall" "$sent" "$(echo "$wall * 1000 / $sent" | bc -l)" \
  "$(echo "$peak_kb / 1024" | bc -l)"
