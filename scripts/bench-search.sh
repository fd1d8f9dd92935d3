#!/usr/bin/env bash
# Benchmark (not a test): what durability and the search cost mirkdale.
#  1. mirkdale /r against mirkdale without it on a small disk whose table was
#     wiped (an ext4 and a FAT32 found, the recovered image and its chain
#     file written beside the binary file): paired runs, in a folder on a
#     real file system, so every flush counts.
#  2. The cold search of a full image without holes (random bytes around the
#     file systems) against the same reads made one after the other without
#     advice: mirkdale /r's reads are recorded once with strace, then each
#     side runs with the image's pages dropped first (dd's nocache, which
#     needs no privilege and touches no other file).
# Prints the times and the ratios. Build with -DCMAKE_BUILD_TYPE=Release for
# figures worth comparing.
#   bench-search.sh [build folder] [runs] [full image size]   (default: build 5 2G)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
size=${3:-2G}
export PATH=$PATH:/usr/sbin:/sbin
for tool in hyperfine sfdisk mkfs.ext4 mkfs.fat strace python3 dd awk; do
  command -v "$tool" >/dev/null || { echo "bench-search: $tool is missing (scripts/setup.sh)"; exit 1; }
done
[ -x "$build/bin/mirkdale" ] || { echo "bench-search: build mirkdale first ($build/bin/mirkdale)"; exit 1; }
mirkdale=$build/bin/mirkdale

# Not /dev/shm: a flush there costs nothing.
work=$(mktemp -d "${TMPDIR:-/var/tmp}/bench-search.XXXXXX")
trap 'rm -rf "$work"' EXIT

# disk <image> <bytes of the image> <fill>: an ext4 on 1 MiB, an extended
# partition with a FAT32 in it, then the table wiped; the rest zeros (a sparse
# file) or random bytes (a disk without holes).
disk() {
  local img=$1 bytes=$2 fill=$3 M=2048 sectors ext4 fat
  sectors=$(numfmt --from=iec "$bytes")
  sectors=$((sectors / 512))
  if [ "$fill" = random ]; then
    head -c "$((sectors * 512))" /dev/urandom >"$img"
  else
    truncate -s "$((sectors * 512))" "$img"
  fi
  ext4=$((sectors / 4 / M * M))
  fat=$((sectors / 4 / M * M))
  printf 'label: dos\nunit: sectors\nstart=%d, size=%d, type=83\nstart=%d, size=%d, type=5\nstart=%d, size=%d, type=c\n' \
    $M $ext4 $((M + ext4)) $((fat + M)) $((2 * M + ext4)) $fat | sfdisk -q "$img"
  mkfs.ext4 -q -F -E offset=$((M * 512)) "$img" $((ext4 / 2))k >/dev/null
  truncate -s $((fat * 512)) "$work/fat"
  mkfs.fat -F 32 "$work/fat" >/dev/null
  dd if="$work/fat" of="$img" bs=1M seek=$(((2 * M + ext4) * 512)) oflag=seek_bytes conv=notrunc,sparse status=none
  rm -f "$work/fat"
  dd if=/dev/zero of="$img" bs=512 count=1 conv=notrunc status=none
}

mean() { awk -F, -v name="$2" '$1 == name { print $2 }' "$1"; }

# 1. mirkdale /r against mirkdale alone.
disk "$work/small.img" 256M zeros
mkdir -p "$work/run"
(cd "$work/run" &&
  BIOS_DISKS="$work/small.img" hyperfine --warmup 2 --runs $((runs * 4)) --export-csv "$work/files.csv" \
    -n "mirkdale" "$mirkdale" -n "mirkdale /r" "$mirkdale /r" >/dev/null 2>&1) || {
  echo "bench-search: hyperfine failed on the small disk"; exit 1; }
ls "$work/run/MIRKDALE.MBR" "$work/run/MIRKDALE.EBR" >/dev/null || { echo "bench-search: /r wrote no image"; exit 1; }
awk -v a="$(mean "$work/files.csv" mirkdale)" -v b="$(mean "$work/files.csv" "mirkdale /r")" 'BEGIN {
  printf "small disk, 256 MiB:    mirkdale %7.1f ms   mirkdale /r %7.1f ms   ratio %.2f\n", a * 1000, b * 1000, b / a }'

# 2. The cold search of a disk without holes against its own reads without advice.
disk "$work/full.img" "$size" random
(cd "$work/run" && BIOS_DISKS="$work/full.img" strace -qq -e trace=pread64 -o "$work/reads.trace" "$mirkdale" /r >/dev/null)
python3 - "$work/reads.trace" "$work/reads.txt" <<'PY'
import re, sys
with open(sys.argv[1]) as trace, open(sys.argv[2], "w") as out:
    for line in trace:
        m = re.search(r"pread64\(\d+, .*, (\d+), (\d+)\) = ", line)
        if m:
            out.write(f"{m.group(2)} {m.group(1)}\n")
PY
cat >"$work/replay.py" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
with open(sys.argv[2]) as reads:
    for line in reads:
        offset, count = map(int, line.split())
        os.pread(fd, count, offset)
PY
drop="dd if=$work/full.img iflag=nocache count=0 status=none"
(cd "$work/run" &&
  BIOS_DISKS="$work/full.img" hyperfine --runs "$runs" --prepare "$drop" --export-csv "$work/cold.csv" \
    -n "mirkdale /r" "$mirkdale /r" \
    -n "the same reads" "python3 $work/replay.py $work/full.img $work/reads.txt" >/dev/null 2>&1) || {
  echo "bench-search: hyperfine failed on the full disk"; exit 1; }
awk -v n="$(wc -l <"$work/reads.txt")" -v size="$size" -v a="$(mean "$work/cold.csv" "mirkdale /r")" \
  -v b="$(mean "$work/cold.csv" "the same reads")" 'BEGIN {
  printf "full disk, %s, cold:  mirkdale /r %7.1f ms   the same %d reads one by one %7.1f ms   ratio %.2f\n",
    size, a * 1000, n, b * 1000, a / b }'
