#!/usr/bin/env bash
# Benchmark (not a test): how long orvane's import takes to read an sfdisk
# script of 1,000, 10,000 and 100,000 partition lines without names (the
# case that was quadratic), beside a peer that reads the same lines once
# (awk, taking start= and size= out of each line). The reading is linear when
# ten times the lines take about ten times as long: the ratios say so.
#   bench-sfdiskscript.sh [build folder]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reader=$build/tests/orvane_readscript
for tool in hyperfine awk python3; do
  command -v "$tool" >/dev/null || { echo "bench-sfdiskscript: $tool is missing (scripts/setup.sh)"; exit 1; }
done
[ -x "$reader" ] || { echo "bench-sfdiskscript: build orvane_readscript first ($reader)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An extended partition, then one logical partition per line inside it.
for lines in 1000 10000 100000; do
  {
    echo "label: dos"
    echo "start=2048, size=4000000000, type=5"
    for ((i = 1; i < lines; i++)); do echo "start=$((4096 + 2048 * i)), size=2048, type=83"; done
  } >"$work/lines-$lines.sfdisk"
done
"$reader" "$work/lines-10000.sfdisk"

cat >"$work/peer.awk" <<'AWK'
# Each line's start= and size=, summed so that awk cannot skip the work.
{ for (i = 1; i <= NF; i++) if ($i ~ /^(start|size)=/) { split($i, kv, "="); sum += kv[2] } ; n++ }
END { print n " lines, " sum }
AWK

args=()
for lines in 1000 10000 100000; do
  args+=(-n "orvane-$lines" "$reader $work/lines-$lines.sfdisk")
  args+=(-n "awk-$lines" "awk -F', *' -f $work/peer.awk $work/lines-$lines.sfdisk")
done
hyperfine -N --warmup 2 --runs 10 --export-json "$work/times.json" "${args[@]}" >"$work/hyperfine.txt" 2>&1 || { cat "$work/hyperfine.txt"; exit 1; }

python3 - "$work/times.json" <<'PY'
import json, sys
t = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for lines in (1000, 10000, 100000):
    o, a = t[f"orvane-{lines}"], t[f"awk-{lines}"]
    print(f"{lines:>7} lines: orvane {o*1000:8.1f} ms, awk {a*1000:8.1f} ms, ratio to awk {o/a:5.2f}")
for lines in (10000, 100000):
    print(f"orvane {lines} lines / {lines // 10} lines: {t[f'orvane-{lines}'] / t[f'orvane-{lines // 10}']:.1f} (linear: about 10)")
PY
