#!/usr/bin/env bash
# Benchmark (not a test): times vorstal saving an MBR next to `dd bs=512 count=1`
# and `sfdisk --dump` on the same image, and prints vorstal's time as a ratio
# to each. Uses build/bin/vorstal (run scripts/demo.sh or build first).
#   scripts/bench-vorstal.sh [vorstal | build folder]   (like the other benchmarks)
set -euo pipefail
cd "$(dirname "$0")/.."

vorstal=${1:-build/bin/vorstal}
[ -d "$vorstal" ] && vorstal=$vorstal/bin/vorstal
[ -x "$vorstal" ] || { echo "bench-vorstal: no program $vorstal (build it first)" >&2; exit 1; }
vorstal=$(realpath "$vorstal")
. scripts/bench-sample.sh

hyperfine --style basic --warmup 20 --min-runs 200 -N --export-csv times.csv \
  -n vorstal "$vorstal disk0" \
  -n dd "dd if=disk.img of=dd.bin bs=512 count=1 status=none" \
  -n sfdisk "sfdisk --dump disk.img"

echo
awk -F, 'NR > 1 { mean[$1] = $2 }
  END {
    printf "vorstal mean %.3f ms, dd %.3f ms, sfdisk --dump %.3f ms\n", mean["vorstal"] * 1000, mean["dd"] * 1000, mean["sfdisk"] * 1000
    printf "vorstal / dd:            %.2f\n", mean["vorstal"] / mean["dd"]
    printf "vorstal / sfdisk --dump: %.2f\n", mean["vorstal"] / mean["sfdisk"]
  }' times.csv
