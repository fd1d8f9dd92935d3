#!/usr/bin/env bash
# Benchmark (not a test): the cost of mirkdale's output on a long chain of
# logical partitions. Prints the time of `mirkdale /p` (the report on standard
# output and in the protocol file) against `cat` writing the same bytes into
# files, and the peak memory of `mirkdale --json` against `mirkdale /p`.
# Targets: /p within 3x cat; --json within 2x the memory of /p. mirkdale
# replaces its protocol file only once it is on the disk (fsync), so cat with
# an fsync of its copy of the protocol is shown beside it. Build with
# -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#   bench-mirkdale-output.sh [build folder] [links]   (default: build 16000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
links=${2:-16000}
for tool in hyperfine /usr/bin/time awk python3; do
  command -v "$tool" >/dev/null || { echo "bench-mirkdale-output: $tool is missing (scripts/setup.sh)"; exit 1; }
done
for f in bin/mirkdale tests/scan_chain_image; do
  [ -x "$build/$f" ] || { echo "bench-mirkdale-output: build mirkdale and scan_chain_image first ($build/$f)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/chain.img
"$build/tests/scan_chain_image" "$image" "$links"
export BIOS_DISKS=$image  # the image alone, never a disk of this machine
mirkdale=$build/bin/mirkdale

# The bytes mirkdale writes, once, for cat to write the same.
mkdir "$work/ref"
(cd "$work/ref" && "$mirkdale" /p >screen)
cat "$work/ref/screen" "$work/ref/MIRKDALE.TXT" >"$work/ref/all"
bytes=$(stat -c %s "$work/ref/all")

mkdir "$work/run"
(cd "$work/run" &&
  hyperfine --warmup 2 --runs 10 --export-csv "$work/times.csv" \
    -n "mirkdale /p" "'$mirkdale' /p >screen" \
    -n cat "cat '$work/ref/screen' '$work/ref/MIRKDALE.TXT' >copy" \
    -n "cat+fsync" "cat '$work/ref/screen' >screen.copy && cat '$work/ref/MIRKDALE.TXT' >protocol.copy && sync protocol.copy" \
    >/dev/null 2>&1) || {
  echo "bench-mirkdale-output: hyperfine failed"; exit 1; }

(cd "$work/run" && /usr/bin/time -f %M -o "$work/mem-p" "$mirkdale" /p >/dev/null)
(cd "$work/run" && /usr/bin/time -f %M -o "$work/mem-j" "$mirkdale" --json >"$work/doc.json")
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/doc.json" || {
  echo "bench-mirkdale-output: the JSON document does not parse"; exit 1; }

# hyperfine's CSV: command,mean,... (seconds); /usr/bin/time -f %M: peak KiB.
mean() { awk -F, -v name="$1" '$1 == name { print $2 }' "$work/times.csv"; }
awk -v n="$links" -v b="$bytes" -v m="$(mean "mirkdale /p")" -v c="$(mean cat)" -v cs="$(mean "cat+fsync")" \
  -v mp="$(tail -n1 "$work/mem-p")" -v mj="$(tail -n1 "$work/mem-j")" 'BEGIN {
    printf "chain of %d logical partitions, %.1f MB of report (screen and protocol)\n", n, b / 1e6
    printf "time:   mirkdale /p %8.1f ms   cat %8.1f ms   ratio %5.2f (target 3)\n", m * 1000, c * 1000, m / c
    printf "        (mirkdale makes its protocol durable before it replaces the old one: against cat\n"
    printf "        with an fsync of the protocol copy, %.1f ms, the ratio is %.2f)\n", cs * 1000, m / cs
    printf "memory: mirkdale /p %8d KiB  --json %6d KiB  ratio %5.2f (target 2)\n", mp, mj, mj / mp
  }'
