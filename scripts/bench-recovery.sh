#!/usr/bin/env bash
# Benchmark (not a test): mirkdale's search for lost partitions (mirkdale /r)
# side by side with TestDisk's quick search in its command mode, on disks made
# with sfdisk and the mkfs tools whose MBR table was wiped. Per disk it prints
# the partitions of the truth (sfdisk --dump before the wipe), what each tool
# found against it (exact, other size, missed, phantoms) and both times,
# cached (the image in the page cache) and cold (the image's pages dropped
# first, with dd's nocache, which needs no privilege and touches no other
# file). Then the totals, and mirkdale's peak memory on a small and a large
# disk. TestDisk is installed here when it is missing (Debian package
# testdisk); the project needs it nowhere else.
# Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#   bench-recovery.sh [build folder] [runs] [disks]   (default: build 3 all)
#   disks: a list of names separated by commas, from those printed with "list"
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
only=${3:-all}
export PATH=$PATH:/usr/sbin:/sbin
for tool in hyperfine awk sfdisk mkfs.fat mkfs.ext4 mkntfs mkswap /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench-recovery: $tool is missing (scripts/setup.sh)"; exit 1; }
done
[ -x "$build/bin/mirkdale" ] || { echo "bench-recovery: build mirkdale first ($build/bin/mirkdale)"; exit 1; }
if ! command -v testdisk >/dev/null; then
  echo "Installing testdisk for the comparison"
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends testdisk >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
M=2048      # sectors in 1 MiB
G=$((1024 * M))
C=16065     # sectors in a cylinder of 255 x 63

# put <image> <first sector> <sectors> <kind>: a file system of the kind made
# in a scratch file of the partition's size and copied to its place.
put() {
  local image=$1 first=$2 sectors=$3 kind=$4 part=$work/part dev
  rm -f "$part"
  truncate -s $((sectors * 512)) "$part"
  case $kind in
    fat16) mkfs.fat -F 16 "$part" ;;
    fat32) mkfs.fat -F 32 "$part" ;;
    ntfs) mkntfs -F -Q -q -p "$first" "$part" ;;
    ext4) mkfs.ext4 -q -F "$part" ;;
    ext4-1k) mkfs.ext4 -q -F -b 1024 "$part" ;;
    swap) mkswap "$part" ;;
    btrfs) mkfs.btrfs -q -f "$part" ;;
    xfs) mkfs.xfs -q -f "$part" ;;
    exfat) mkfs.exfat "$part" ;;
    f2fs) mkfs.f2fs -q -f "$part" ;;
    jfs) mkfs.jfs -q "$part" ;;
    nilfs2) mkfs.nilfs2 -q -f "$part" ;;
    reiserfs) mkfs.reiserfs -q -f "$part" ;;
    lvm) dev=$(losetup -f --show "$part") && pvcreate -q -ff -y "$dev"; losetup -d "$dev" ;;
    luks2) cryptsetup luksFormat -q --type luks2 --pbkdf pbkdf2 --pbkdf-force-iterations 1000 "$part" <<<pw ;;
  esac >/dev/null 2>&1 || { echo "bench-recovery: mkfs of $kind failed (scripts/setup.sh)"; return 1; }
  dd if="$part" of="$image" bs=512 seek="$first" conv=notrunc,sparse status=none
  rm -f "$part"
}

# layout <image> <size> <sfdisk lines...>: the image and its table.
layout() {
  local image=$1 size=$2
  shift 2
  truncate -s "$size" "$image"
  { printf 'label: dos\nunit: sectors\n'; printf '%s\n' "$@"; } | sfdisk -q "$image"
}

# Each disk: its name, then the commands that make it in "$img".
disk_names=(kinds-mib kinds-cyl each-new-kind stale-fat32 ext4-1k sparse-64g full-8g)
make_disk() {
  local img=$1
  case $2 in
    kinds-mib)  # the file systems mirkdale knew before, on 1 MiB, the extended partition last
      layout "$img" 600M "start=$M, size=$((70 * M)), type=c" "start=$((71 * M)), size=$((40 * M)), type=83" \
        "start=$((111 * M)), size=$((30 * M)), type=7" "start=$((141 * M)), type=5" \
        "start=$((142 * M)), size=$((50 * M)), type=6" "start=$((193 * M)), size=$((56 * M)), type=82"
      put "$img" $M $((70 * M)) fat32; put "$img" $((71 * M)) $((40 * M)) ext4
      put "$img" $((111 * M)) $((30 * M)) ntfs; put "$img" $((142 * M)) $((50 * M)) fat16
      put "$img" $((193 * M)) $((56 * M)) swap ;;
    kinds-cyl)  # the same on cylinders, logical partitions a track behind their table
      layout "$img" $((40 * C * 512)) "start=63, size=$((4 * C - 63)), type=6" \
        "start=$((4 * C)), size=$((4 * C)), type=7" "start=$((8 * C)), size=$((16 * C)), type=5" \
        "start=$((24 * C)), size=$((8 * C)), type=83" "start=$((8 * C + 63)), size=$((8 * C - 63)), type=c" \
        "start=$((16 * C + 63)), size=$((8 * C - 63)), type=82"
      put "$img" 63 $((4 * C - 63)) fat16; put "$img" $((4 * C)) $((4 * C)) ntfs
      put "$img" $((24 * C)) $((8 * C)) ext4; put "$img" $((8 * C + 63)) $((8 * C - 63)) fat32
      put "$img" $((16 * C + 63)) $((8 * C - 63)) swap ;;
    each-new-kind)  # the file systems of this round side by side, half of them logical
      local kinds=(btrfs xfs exfat f2fs jfs nilfs2 reiserfs lvm luks2) sizes=(120 300 40 64 40 130 40 40 40)
      local types=(83 83 7 83 83 83 83 8e 83) lines=() at=$M i
      for i in 0 1 2; do
        lines+=("start=$at, size=$((sizes[i] * M)), type=${types[i]}")
        at=$((at + sizes[i] * M))
      done
      lines+=("start=$at, type=5")
      local logical=$at
      for i in 3 4 5 6 7 8; do
        lines+=("start=$((logical + M)), size=$((sizes[i] * M)), type=${types[i]}")
        logical=$((logical + M + sizes[i] * M))
      done
      layout "$img" $(((logical + M) * 512)) "${lines[@]}"
      at=$M
      for i in 0 1 2; do put "$img" $at $((sizes[i] * M)) "${kinds[i]}"; at=$((at + sizes[i] * M)); done
      for i in 3 4 5 6 7 8; do put "$img" $((at + M)) $((sizes[i] * M)) "${kinds[i]}"; at=$((at + M + sizes[i] * M)); done ;;
    stale-fat32)  # FAT32 from sector 63 over the disk, then an ext4 and an NTFS on 1 MiB
      truncate -s 4G "$img"
      mkfs.fat -F 32 --offset 63 "$img" $(((8388608 - 63) / 2)) >/dev/null
      layout "$img" 4G "start=$M, size=$((2 * G)), type=83" "start=$((2 * G + M)), type=7"
      put "$img" $M $((2 * G)) ext4; put "$img" $((2 * G + M)) $((8388608 - 2 * G - M)) ntfs ;;
    ext4-1k)  # ext4 with 1 KiB blocks (its copies 8 MiB apart), a FAT16 after it
      layout "$img" 200M "start=$M, size=$((40 * M)), type=83" "start=$((41 * M)), size=$((40 * M)), type=6" \
        "start=$((81 * M)), size=$((100 * M)), type=83"
      put "$img" $M $((40 * M)) ext4-1k; put "$img" $((41 * M)) $((40 * M)) fat16
      put "$img" $((81 * M)) $((100 * M)) ext4 ;;
    sparse-64g)  # large empty gaps between a few partitions
      layout "$img" 64G "start=$M, size=$((512 * M)), type=c" "start=$((10 * G)), size=$((2 * G)), type=83" \
        "start=$((30 * G)), size=$((1 * G)), type=7" "start=$((40 * G)), size=$((1 * G + 2 * M)), type=5" \
        "start=$((40 * G + M)), size=$((512 * M)), type=83" "start=$((40 * G + 514 * M)), size=$((511 * M)), type=82"
      put "$img" $M $((512 * M)) fat32; put "$img" $((10 * G)) $((2 * G)) ext4
      put "$img" $((30 * G)) $((1 * G)) ntfs; put "$img" $((40 * G + M)) $((512 * M)) ext4
      put "$img" $((40 * G + 514 * M)) $((511 * M)) swap ;;
    full-8g)  # 8 GiB written through (no holes), file systems with more free space after each than it holds
      dd if=/dev/zero of="$img" bs=16M count=512 status=none
      { printf 'label: dos\nunit: sectors\n'; printf '%s\n' "start=$M, size=$((1 * G)), type=c" \
        "start=$((3 * G)), size=$((2 * G)), type=83" "start=$((15 * G / 2)), size=$((G / 2)), type=7"; } | sfdisk -q "$img"
      put "$img" $M $((1 * G)) fat32; put "$img" $((3 * G)) $((2 * G)) ext4; put "$img" $((15 * G / 2)) $((G / 2)) ntfs ;;
  esac
}

# The data partitions of a table as "start size", one a line.
truth() { sfdisk --dump "$1" | awk -F'[=,]' '/^\// && $6 !~ /^ *(5|f|85)$/ { gsub(/ /, ""); print $2, $4 }'; }
# mirkdale's entries and logical partitions, the extended ones left out.
mirkdale_found() {
  sed -n '/^Search for lost partitions:/,$p' "$1" | grep -E '^ +(Entry [0-9]+|Logical):' |
    grep -v 'extended partition with' | sed -E 's/.*start ([0-9 ]+), ([0-9 ]+) sectors.*/\1,\2/' | tr -d ' ' | tr ',' ' '
}
# TestDisk's last list: CHS start and the size in sectors (a volume label in
# brackets after them), turned into LBAs by the geometry it names; extended
# partitions (E) left out.
testdisk_found() {
  awk '/CHS [0-9]+ [0-9]+ [0-9]+/ { for (i = 1; i < NF; i++) if ($i == "CHS") { h = $(i + 2); s = $(i + 3) } }
       /^interface_write\(\)/ { n = 0; delete list }
       /^ *[0-9]+ [*PL] / { sub(/ *\[.*\] *$/, ""); c = $(NF - 6); hh = $(NF - 5); ss = $(NF - 4); list[n++] = ((c * h + hh) * s + ss - 1) " " $NF }
       END { for (i = 0; i < n; i++) print list[i] }' "$1"
}
# score <truth file> <found file>: exact, other size, missed, phantoms
score() {
  awk 'NR == FNR { size[$1] = $2; next } { found[$1] = $2 }
       END { for (s in size) { if (!(s in found)) missed++; else if (found[s] == size[s]) exact++; else other++ }
             for (s in found) if (!(s in size)) phantom++
             printf "%d %d %d %d\n", exact, other, missed, phantom }' "$1" "$2"
}
# The mean of hyperfine's CSV: counted from the end, as the command may hold commas.
seconds() { awk -F, 'NR == 2 { printf "%.3f", $(NF - 6) }' "$1"; }
cold() {  # cold <command...>: one run after the image's pages are dropped
  dd if="$image" iflag=nocache count=0 status=none
  local began ended
  began=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; ended=$(date +%s.%N)
  awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.3f", b - a }'
}

if [ "$only" = list ]; then printf '%s\n' "${disk_names[@]}"; exit 0; fi
totals=(0 0 0 0 0 0 0 0 0)
printf '%-14s %5s  %-21s %-21s %-15s %-15s\n' disk parts "mirkdale ex/sz/mi/ph" "TestDisk ex/sz/mi/ph" "cached m/T (s)" "cold m/T (s)"
for name in "${disk_names[@]}"; do
  [ "$only" = all ] || [[ ",$only," == *",$name,"* ]] || continue
  image=$work/$name.img
  make_disk "$image" "$name"
  truth "$image" >"$work/$name.truth"
  dd if=/dev/zero of="$image" bs=1 seek=446 count=64 conv=notrunc status=none  # the table is lost
  mkdir -p "$work/m-$name" "$work/t-$name"
  (cd "$work/m-$name" && BIOS_DISKS="$image" "$build/bin/mirkdale" scan /r >"$work/$name.m" 2>/dev/null) || true
  mirkdale_found "$work/$name.m" >"$work/$name.mfound"
  (cd "$work/t-$name" && testdisk /log /cmd "$image" partition_i386,analyze,list >/dev/null 2>&1) || true
  testdisk_found "$work/t-$name/testdisk.log" >"$work/$name.tfound"
  mcold=$(cd "$work/m-$name" && BIOS_DISKS="$image" cold "$build/bin/mirkdale" scan /r)
  tcold=$(cd "$work/t-$name" && cold testdisk /cmd "$image" partition_i386,analyze,list)
  (cd "$work/m-$name" && BIOS_DISKS="$image" hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/$name.mt" \
    "$build/bin/mirkdale scan /r" >/dev/null 2>&1)
  (cd "$work/t-$name" && hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/$name.tt" \
    "testdisk /cmd $image partition_i386,analyze,list" >/dev/null 2>&1)
  read -r me ms mm mp < <(score "$work/$name.truth" "$work/$name.mfound")
  read -r te ts tm tp < <(score "$work/$name.truth" "$work/$name.tfound")
  parts=$(wc -l <"$work/$name.truth")
  printf '%-14s %5d  %-21s %-21s %-15s %-15s\n' "$name" "$parts" "$me/$ms/$mm/$mp" "$te/$ts/$tm/$tp" \
    "$(seconds "$work/$name.mt")/$(seconds "$work/$name.tt")" "$mcold/$tcold"
  echo "  truth:    $(tr '\n' ';' <"$work/$name.truth")"
  echo "  mirkdale: $(tr '\n' ';' <"$work/$name.mfound")"
  echo "  TestDisk: $(tr '\n' ';' <"$work/$name.tfound")"
  read -r -a add <<<"$parts $me $ms $mm $mp $te $ts $tm $tp"
  for i in "${!totals[@]}"; do totals[i]=$((totals[i] + add[i])); done
  if [ "$name" = sparse-64g ] || [ "$name" = kinds-mib ]; then
    peak=$(cd "$work/m-$name" && BIOS_DISKS="$image" /usr/bin/time -f %M "$build/bin/mirkdale" scan /r 2>&1 >/dev/null | tail -1)
    echo "  mirkdale's peak memory: $peak KiB"
  fi
  rm -f "$image"
done
echo "Total: ${totals[0]} partitions; mirkdale ${totals[1]} exact, ${totals[2]} other size, ${totals[3]} missed," \
  "${totals[4]} phantoms; TestDisk ${totals[5]} exact, ${totals[6]} other size, ${totals[7]} missed, ${totals[8]} phantoms"
echo "(ex: start and size as the truth; sz: start right, size not; mi: missed; ph: found where the truth has none)"
