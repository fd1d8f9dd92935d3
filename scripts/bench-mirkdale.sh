#!/usr/bin/env bash
# Benchmark (not a test): mirkdale side by side with `sfdisk --dump` on the same
# sparse image holding a long chain of logical partitions, at two chain lengths,
# to show how the cost grows with the chain. Prints the times, the ratios and the
# peak memory. Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#   bench-mirkdale.sh [build folder] [short chain] [long chain]   (default: build 1000 10000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
short=${2:-1000}
long=${3:-10000}
for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "bench-mirkdale: $tool is missing (scripts/setup.sh)"; exit 1; }
done
sfdisk=$(command -v sfdisk || echo /usr/sbin/sfdisk)
[ -x "$sfdisk" ] || { echo "bench-mirkdale: sfdisk is missing (scripts/setup.sh)"; exit 1; }
for f in bin/mirkdale tests/scan_chain_image; do
  [ -x "$build/$f" ] || { echo "bench-mirkdale: build mirkdale and scan_chain_image first ($build/$f)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for links in "$short" "$long"; do
  image=$work/chain$links.img
  "$build/tests/scan_chain_image" "$image" "$links"
  # mirkdale writes its files into its working folder; the report goes to /dev/null
  mkdir -p "$work/run$links"
  (cd "$work/run$links" &&
    BIOS_DISKS="$image" hyperfine --warmup 2 --runs 10 --export-csv "$work/times$links.csv" \
      -n mirkdale "$build/bin/mirkdale /p" \
      -n "sfdisk --dump" "$sfdisk --dump $image" >/dev/null 2>&1) || {
    echo "bench-mirkdale: hyperfine failed at $links links"; exit 1; }
  (cd "$work/run$links" && BIOS_DISKS="$image" /usr/bin/time -f %M -o "$work/mem-m$links" \
    "$build/bin/mirkdale" /p >/dev/null)
  /usr/bin/time -f %M -o "$work/mem-s$links" "$sfdisk" --dump "$image" >/dev/null 2>&1 || true
done

# hyperfine's CSV: command,mean,... (seconds); /usr/bin/time -f %M: peak KiB.
mean() { awk -F, -v name="$2" '$1 == name { print $2 }' "$work/times$1.csv"; }
printf '%7s %11s %11s %7s %13s %11s\n' links mirkdale sfdisk ratio "mirkdale KiB" "sfdisk KiB"
for links in "$short" "$long"; do
  m=$(mean "$links" mirkdale)
  s=$(mean "$links" "sfdisk --dump")
  awk -v n="$links" -v m="$m" -v s="$s" -v mm="$(tail -n1 "$work/mem-m$links")" -v sm="$(tail -n1 "$work/mem-s$links")" \
    'BEGIN { printf "%7d %9.1fms %9.1fms %7.2f %13d %11d\n", n, m * 1000, s * 1000, m / s, mm, sm }'
done
awk -v n1="$short" -v n2="$long" -v m1="$(mean "$short" mirkdale)" -v m2="$(mean "$long" mirkdale)" \
  -v s1="$(mean "$short" "sfdisk --dump")" -v s2="$(mean "$long" "sfdisk --dump")" \
  'BEGIN { printf "growth from %d to %d links (%.0fx): mirkdale %.1fx, sfdisk %.1fx\n", n1, n2, n2 / n1, m2 / m1, s2 / s1 }'
