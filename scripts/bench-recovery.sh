#!/usr/bin/env bash
# Benchmark (not a test): mirkdale's search for lost partitions (mirkdale /r)
# side by side with TestDisk's quick search in its command mode, on a sparse
# 64 GiB image whose table was wiped and which holds a few partitions with
# large empty gaps between them. Prints both times, the ratio and what each
# found. TestDisk is installed here when it is missing (Debian package
# testdisk); the project needs it nowhere else.
# Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#   bench-recovery.sh [build folder] [runs]   (default: build 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
for tool in hyperfine awk sfdisk mkfs.fat mkfs.ext4 mkntfs mkswap; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "bench-recovery: $tool is missing (scripts/setup.sh)"; exit 1; }
done
export PATH=$PATH:/usr/sbin
[ -x "$build/bin/mirkdale" ] || { echo "bench-recovery: build mirkdale first ($build/bin/mirkdale)"; exit 1; }
if ! command -v testdisk >/dev/null; then
  echo "Installing testdisk for the comparison"
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends testdisk >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/disk64.img
M=2048   # sectors in 1 MiB
G=$((1024 * M))

# 64 GiB, 1 MiB aligned: a FAT32 at the start, an ext4 at 10 GiB, an NTFS at
# 30 GiB, an extended partition at 40 GiB with an ext4 and a swap, the rest empty.
truncate -s 64G "$image"
sfdisk -q "$image" <<LAYOUT
label: dos
unit: sectors
start=$M, size=$((512 * M)), type=c
start=$((10 * G)), size=$((2 * G)), type=83
start=$((30 * G)), size=$((1 * G)), type=7
start=$((40 * G)), size=$((1 * G + 2 * M)), type=5
start=$((40 * G + M)), size=$((512 * M)), type=83
start=$((40 * G + 514 * M)), size=$((511 * M)), type=82
LAYOUT
put() {  # put <first sector> <sectors> <command making a file system in the file "$work/part">
  rm -f "$work/part"
  truncate -s $(($2 * 512)) "$work/part"
  eval "$3" >/dev/null 2>&1
  dd if="$work/part" of="$image" bs=1M seek=$(($1 / M)) conv=notrunc,sparse status=none
  rm -f "$work/part"
}
put $M $((512 * M)) 'mkfs.fat -F 32 "$work/part"'
put $((10 * G)) $((2 * G)) 'mkfs.ext4 -q -F "$work/part"'
put $((30 * G)) $((1 * G)) 'mkntfs -F -Q -q -p $((30 * G)) "$work/part"'
put $((40 * G + M)) $((512 * M)) 'mkfs.ext4 -q -F "$work/part"'
put $((40 * G + 514 * M)) $((511 * M)) 'mkswap "$work/part"'
sfdisk --dump "$image" | grep '^/' | sed "s|$image|disk|" >"$work/original"
# The table is lost: bytes 446 to 509 of the MBR.
dd if=/dev/zero of="$image" bs=1 seek=446 count=64 conv=notrunc status=none

mkdir -p "$work/m" "$work/t"
# Both read the image cold the first time; the runs after it find it cached.
(cd "$work/m" && BIOS_DISKS="$image" hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times-m.csv" \
  -n "mirkdale /r" "$build/bin/mirkdale scan /r" >/dev/null)
(cd "$work/t" && hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times-t.csv" \
  -n "testdisk" "testdisk /log /cmd $image partition_i386,analyze,list" >/dev/null)

mean() { awk -F, 'NR == 2 { print $2 }' "$1"; }
m=$(mean "$work/times-m.csv")
t=$(mean "$work/times-t.csv")

echo "Original table (sfdisk --dump):"
sed 's/^/  /' "$work/original"
echo "mirkdale /r found:"
(cd "$work/m" && BIOS_DISKS="$image" "$build/bin/mirkdale" scan /r) |
  sed -n '/^Search for lost partitions:/,$p' | grep -E '^ +(Entry|Logical|Not taken)' || true
echo "TestDisk found:"
# The log holds every run; the last list is the one of the last run.
awk '/^interface_write\(\)/ { list = "" } /^ *[0-9]+ [*PLE] / { list = list "  " $0 "\n" } END { printf "%s", list }' \
  "$work/t/testdisk.log"
awk -v m="$m" -v t="$t" 'BEGIN { printf "mirkdale /r %.2fs, TestDisk %.2fs, ratio mirkdale/TestDisk %.2f\n", m, t, m / t }'
