#!/usr/bin/env bash
# Benchmark (not a test): the cost of mirkdale's output on a long chain of
# logical partitions. Prints the time of `mirkdale /p` (the report on standard
# output and in the protocol file) against `cat` writing the same bytes into
# files, and the peak memory of `mirkdale --json` against `mirkdale /p`.
# Targets: /p within 3x cat; --json within 2x the memory of /p. The time is
# shown with the screen going to a file (cat writes both streams) and to
# /dev/null (cat writes the protocol); mirkdale replaces its protocol file only
# once it is on the disk (fsync), so cat with an fsync of its copy is shown
# too. Build with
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
ref=$work/ref
(cd "$work/run" &&
  hyperfine --warmup 2 --runs 10 --export-csv "$work/times.csv" \
    -n "mirkdale /p >file" "'$mirkdale' /p >screen" \
    -n "cat of both" "cat '$ref/screen' '$ref/MIRKDALE.TXT' >copy" \
    -n "mirkdale /p >null" "'$mirkdale' /p >/dev/null" \
    -n "cat of the protocol" "cat '$ref/MIRKDALE.TXT' >copy" \
    -n "cat of the protocol+fsync" "cat '$ref/MIRKDALE.TXT' >copy && sync copy" \
    >/dev/null 2>&1) || {
  echo "bench-mirkdale-output: hyperfine failed"; exit 1; }

(cd "$work/run" && /usr/bin/time -f %M -o "$work/mem-p" "$mirkdale" /p >/dev/null)
(cd "$work/run" && /usr/bin/time -f %M -o "$work/mem-j" "$mirkdale" --json >"$work/doc.json")
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/doc.json" || {
  echo "bench-mirkdale-output: the JSON document does not parse"; exit 1; }

# hyperfine's CSV: command,mean,... (seconds); /usr/bin/time -f %M: peak KiB.
times() {
  awk -F, -v a="$1" -v b="$2" -v what="$3" '$1 == a { x = $2 } $1 == b { y = $2 }
    END { printf "  %-44s %8.1f ms  against %8.1f ms: %5.2fx\n", what, x * 1000, y * 1000, x / y }' "$work/times.csv"
}
awk -v n="$links" -v b="$bytes" 'BEGIN { printf "chain of %d logical partitions, %.1f MB of report (screen and protocol)\n", n, b / 1e6 }'
echo "time (target: within 3x cat writing the same bytes):"
times "mirkdale /p >file" "cat of both" "/p, screen to a file; cat writes both"
times "mirkdale /p >null" "cat of the protocol" "/p, screen to /dev/null; cat the protocol"
# mirkdale replaces its protocol only once the file is on the disk (fsync);
# cat leaves its copy in the page cache.
times "mirkdale /p >null" "cat of the protocol+fsync" "the same; cat with an fsync of its copy"
awk -v mp="$(tail -n1 "$work/mem-p")" -v mj="$(tail -n1 "$work/mem-j")" \
  'BEGIN { printf "memory: mirkdale /p %d KiB, --json %d KiB: %.2fx (target 2)\n", mp, mj, mj / mp }'
