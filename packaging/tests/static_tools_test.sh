#!/usr/bin/env bash
# The static disk tools as a rescue stick holds them: each has no program
# interpreter and needs no shared library, and both run in a root folder that
# holds nothing but themselves and a disk image, with an empty environment.
#   static_tools_test.sh VORSTAL MIRKDALE MAKE_SAMPLE
set -euo pipefail

vorstal=$1 mirkdale=$2 make_sample=$3
fail=0

for program in "$vorstal" "$mirkdale"; do
  name=${program##*/}
  if readelf -lW "$program" | grep -q 'Requesting program interpreter'; then
    echo "$name asks for a program interpreter:" >&2
    readelf -lW "$program" | grep 'interpreter' >&2
    fail=1
  fi
  if readelf -dW "$program" | grep -q '(NEEDED)'; then
    echo "$name needs shared libraries:" >&2
    readelf -dW "$program" | grep '(NEEDED)' >&2
    fail=1
  fi
  # ldd answers "statically linked" (or "not a dynamic executable") and fails.
  ldd_says=$(ldd "$program" 2>&1 || true)
  if ! grep -Eq 'statically linked|not a dynamic executable' <<<"$ldd_says"; then
    echo "ldd $name: $ldd_says" >&2
    fail=1
  fi
done
[ $fail -eq 0 ] || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"
"$make_sample" "$root/disk.img" >/dev/null
cp "$vorstal" "$mirkdale" "$root/"

# A root of its own: chroot as root, else in a user namespace; where neither
# is possible the programs still run with an empty environment in place.
# (Full paths: env -i leaves no PATH to find them by.)
chroot=$(PATH=$PATH:/usr/sbin:/sbin command -v chroot || echo chroot)
unshare=$(command -v unshare || echo unshare)
if [ "$(id -u)" -eq 0 ] && "$chroot" "$root" /vorstal --help >/dev/null 2>&1; then
  enter=("$chroot" "$root") here=
elif "$unshare" --user --map-root-user "$chroot" "$root" /vorstal --help >/dev/null 2>&1; then
  enter=("$unshare" --user --map-root-user "$chroot" "$root") here=
else
  echo "note: no chroot here; running in place with an empty environment"
  enter=("$(command -v env)" -C "$root") here=$root
fi
disks="BIOS_DISKS=$here/disk.img,heads=255,sectors=63"

env -i LD_LIBRARY_PATH= "$disks" "${enter[@]}" "$here/vorstal" disk0 >"$work/vorstal.out"
env -i LD_LIBRARY_PATH= "$disks" "${enter[@]}" "$here/mirkdale" scan /p >"$work/mirkdale.out"

# vorstal saved the disk's first sector behind the 255 x 63 geometry header.
if ! cmp -s <(tail -c 512 "$root/DISK0.MBR") <(head -c 512 "$root/disk.img"); then
  echo "vorstal in the empty root did not save the disk's MBR:" >&2
  cat "$work/vorstal.out" >&2
  fail=1
fi
if [ "$(od -An -tu2 -N8 "$root/DISK0.MBR" | tr -s ' ')" != " 16 255 63 512" ]; then
  echo "DISK0.MBR has the header $(od -An -tu2 -N8 "$root/DISK0.MBR")" >&2
  fail=1
fi
# mirkdale read the MBR and walked the sample's chain down to its Linux partition.
if ! cmp -s <(head -c 512 "$root/SCAN.BIN") <(head -c 512 "$root/disk.img") ||
   ! grep -qF 'Type: $83' "$root/SCAN.TXT"; then
  echo "mirkdale in the empty root did not scan the disk:" >&2
  cat "$work/mirkdale.out" >&2
  fail=1
fi
[ $fail -eq 0 ] && echo "vorstal and mirkdale are static and run in an empty root (${enter[0]##*/})"
exit $fail
