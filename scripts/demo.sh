#!/usr/bin/env bash
# The demo: sets up a fresh Debian machine, builds, makes a sample disk image
# with real tools and runs the toolkit on it. Nothing touches this machine's
# own disks: the disk tools only see the image, through BIOS_DISKS.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# Both set, not taken from the cache that the test command leaves in build/;
# the disk tools static, as on a rescue stick.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMBR_WERROR=OFF -DMBR_STATIC=ON
# MBR_JOBS may lower the parallelism on a shared machine.
cmake --build build -j"${MBR_JOBS:-$(nproc)}"

out=out
mkdir -p "$out"
scripts/make-sample.sh "$out/sample.img"
# The BIOS of the sample's layout: 255 heads, 63 sectors per track.
export BIOS_DISKS="$PWD/$out/sample.img,heads=255,sectors=63"
bin=$PWD/build/bin

echo
echo "== vorstal: save the MBR of disk 0 into $out/SAMPLE.MBR"
(cd "$out" && "$bin/vorstal" sample)
ls -l "$out/SAMPLE.MBR"

echo
echo "== vorstal: restore it, answered with \"y\""
(cd "$out" && printf y | "$bin/vorstal" sample /restore)
cmp <(tail -c 512 "$out/SAMPLE.MBR") <(head -c 512 "$out/sample.img") && echo "The disk's MBR equals the saved one."

# --- mirkdale ---
echo
echo "== mirkdale: scan disk 0, the sectors into $out/MIRKDALE.BIN, the protocol into $out/MIRKDALE.TXT"
(cd "$out" && "$bin/mirkdale" /p)
echo
echo "-- the protocol (CP437 with CR LF, shown in UTF-8):"
tr -d '\r' <"$out/MIRKDALE.TXT" | iconv -f CP437 -t UTF-8

# --- orvane ---
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # orvane runs from a copy of its program folder in out/, whose settings file
  # names the saved image: the first open dialog starts beside SAMPLE.MBR.
  demo_prog="$PWD/$out/orvane-demo"
  mkdir -p "$demo_prog"
  cp "$bin/orvane" "$bin/Default.mbr" "$demo_prog/"
  printf '[Config]\nFilename=%s\n' "$PWD/$out/SAMPLE.MBR" >"$demo_prog/orvane.ini"
  echo "== orvane: open $out/SAMPLE.MBR in the first dialog; close the window to end the demo"
  "$demo_prog/orvane" || true
else
  echo "== orvane: no display here; on a desktop run: $bin/orvane (or $bin/orvane /lang:de)"
fi
