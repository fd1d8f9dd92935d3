#!/usr/bin/env bash
# Makes a sample disk image with real tools, in the old cylinder-aligned layout
# of a 255-head, 63-sector BIOS: a FAT partition at sector 63, then an extended
# partition with two logical ones (FAT made by mformat, and Linux).
#   scripts/make-sample.sh [image]        (default: out/sample.img)
# The image is 128 MiB and sparse. Point the disk tools at it with
#   BIOS_DISKS=out/sample.img,heads=255,sectors=63
set -euo pipefail

image=${1:-out/sample.img}
mkdir -p "$(dirname "$image")"
rm -f "$image"
truncate -s 128M "$image"

# One cylinder is 255 x 63 = 16065 sectors; every partition starts on a track
# and ends on a cylinder boundary, as DOS fdisk laid them out.
cyl=16065
sfdisk --quiet --no-reread --no-tell-kernel "$image" <<LAYOUT
label: dos
unit: sectors

start=63, size=$((4 * cyl - 63)), type=6, bootable
start=$((4 * cyl)), size=$((12 * cyl)), type=5
start=$((4 * cyl + 63)), size=$((6 * cyl - 63)), type=6
start=$((10 * cyl + 63)), size=$((6 * cyl - 63)), type=83
LAYOUT

# The primary FAT partition, with the geometry and hidden sectors DOS expects.
# mkfs.fat warns that the image is larger than the partition, which is the point
# here; any other message is shown.
mkfs_log=$(mkfs.fat -F 16 -n SAMPLE --offset=63 -h 63 -g 255/63 "$image" $(((4 * cyl - 63) / 2)) 2>&1 >/dev/null) ||
  { echo "$mkfs_log" >&2; exit 1; }
grep -v '^Warning: block count mismatch' <<<"$mkfs_log" >&2 || true
printf 'A file on the sample disk.\r\n' >"$image.txt"
mcopy -i "$image@@$((63 * 512))" "$image.txt" ::README.TXT
rm -f "$image.txt"

# The first logical partition, formatted by mtools.
mformat -i "$image@@$(((4 * cyl + 63) * 512))" -T $((6 * cyl - 63)) -h 255 -s 63 -H 63 -v LOGICAL ::

echo "Sample disk: $image"
