#!/usr/bin/env bash
# Benchmark (not a test): mirkdale /r on a disk with a FAT file system on
# every track (a FAT12 of four tracks whose boot sector was copied onto each
# track start: the search finds one on every fourth track), at two sizes, to
# show how the plan of the recovered table grows with the number of finds:
# linear or n log n gives a ratio near the ratio of the sizes (4), quadratic
# its square. Prints the times, the ratio and the lines of the result.
# Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#   bench-recoveryplan.sh [build folder] [tracks] [more tracks]   (default: build 65536 262144)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
short=${2:-65536}
long=${3:-262144}
for tool in hyperfine awk python3; do
  command -v "$tool" >/dev/null || { echo "bench-recoveryplan: $tool is missing (scripts/setup.sh)"; exit 1; }
done
mkfs_fat=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)
[ -x "$mkfs_fat" ] || { echo "bench-recoveryplan: mkfs.fat is missing (scripts/setup.sh)"; exit 1; }
[ -x "$build/bin/mirkdale" ] || { echo "bench-recoveryplan: build mirkdale first ($build/bin/mirkdale)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# one FAT12 of 252 sectors: four tracks of 63
"$mkfs_fat" -C "$work/fat.img" 126 >/dev/null

for tracks in "$short" "$long"; do
  image=$work/tracks$tracks.img
  python3 - "$work/fat.img" "$image" "$tracks" <<'PY'
import sys
boot = open(sys.argv[1], "rb").read(512)
tracks = int(sys.argv[3])
with open(sys.argv[2], "wb") as disk:
    disk.truncate((tracks + 1) * 63 * 512)
    for track in range(1, tracks + 1):
        disk.seek(track * 63 * 512)
        disk.write(boot)
PY
  mkdir -p "$work/run$tracks"
  (cd "$work/run$tracks" &&
    BIOS_DISKS="$image,heads=255,sectors=63" hyperfine --warmup 1 --runs 3 --export-csv "$work/times$tracks.csv" \
      -n "mirkdale /r" "$build/bin/mirkdale scan /r" >/dev/null 2>&1) || {
    echo "bench-recoveryplan: hyperfine failed at $tracks tracks"; exit 1; }
done

mean() { awk -F, 'NR == 2 { print $2 }' "$work/times$1.csv"; }
s=$(mean "$short")
l=$(mean "$long")
echo "mirkdale /r on $long tracks, the result:"
(cd "$work/run$long" && BIOS_DISKS="$work/tracks$long.img,heads=255,sectors=63" "$build/bin/mirkdale" scan /r) |
  sed -n '/^Search for lost partitions:/,$p' | sed 's/^/  /'
awk -v s="$s" -v l="$l" -v a="$short" -v b="$long" 'BEGIN {
  printf "mirkdale /r: %d tracks %.2fs, %d tracks %.2fs, ratio %.2f (tracks ratio %.2f)\n", a, s, b, l, l / s, b / a }'
