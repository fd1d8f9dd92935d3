#!/usr/bin/env bash
# Benchmark (not a test): times vorstal saving an MBR next to `dd bs=512 count=1`
# and `sfdisk --dump` on the same image, and prints vorstal's time as a ratio
# to each; then a restore of 56 logical partitions against one of sector 0
# alone, as a ratio. Uses build/bin/vorstal (run scripts/demo.sh or build first).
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

# The restore of a chain next to the restore of sector 0 alone: a disk of 56
# logical partitions and one without an extended partition, each saved once
# and restored again and again (the answer "y" from a file). The EBRs are
# written, flushed once and read back, so the ratio is the price of the chain.
{
  echo "label: dos"
  echo "start=2048, size=2048, type=83"
  echo "start=4096, type=5"
  for _ in $(seq 56); do echo "size=2048, type=83"; done
} > chain.sfdisk
truncate -s 256M chain.img
sfdisk --quiet chain.img < chain.sfdisk
truncate -s 256M alone.img
printf 'label: dos\nstart=2048, size=2048, type=83\n' | sfdisk --quiet alone.img
printf 'yyyy' > yes
BIOS_DISKS="$work/chain.img,heads=255,sectors=63" "$vorstal" chain >/dev/null
BIOS_DISKS="$work/alone.img,heads=255,sectors=63" "$vorstal" alone >/dev/null
grep -q "56 logical partitions saved" <(BIOS_DISKS="$work/chain.img,heads=255,sectors=63" "$vorstal" chain) ||
  { echo "bench-vorstal: the chain disk has no 56 logical partitions" >&2; exit 1; }

hyperfine --style basic --warmup 10 --min-runs 100 --export-csv restore.csv \
  -n chain "BIOS_DISKS=$work/chain.img,heads=255,sectors=63 $vorstal chain /restore < yes > /dev/null" \
  -n alone "BIOS_DISKS=$work/alone.img,heads=255,sectors=63 $vorstal alone /restore < yes > /dev/null"

echo
# Medians: a shared machine's flushes have long tails.
awk -F, 'NR > 1 { median[$1] = $4 }
  END {
    printf "restore of 56 logical partitions %.3f ms, of sector 0 alone %.3f ms (medians)\n", median["chain"] * 1000, median["alone"] * 1000
    printf "chain / sector 0 alone:  %.2f\n", median["chain"] / median["alone"]
  }' restore.csv
