#!/usr/bin/env bash
# Smoke test of orvane in a real X server: starts the real program from a copy of
# its program folder, loads an image saved by vorstal through the real file dialog,
# and takes a screenshot of the main window, in English and in German; does the
# same with that image's entry 1 grown into entry 2, and checks that the partition
# map shows the shared sectors in its warning colour; then cancels the first
# dialog and takes the default image with its geometry dialog.
#   smoke-orvane.sh <program folder> <folder for the screenshots>
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail

bin_dir=$(cd "${1:?program folder}" && pwd)
shots=${2:?folder for the screenshots}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)

for tool in xvfb-run xdotool import sfdisk; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
[ -x "$bin_dir/orvane" ] || { echo "FAIL: no $bin_dir/orvane"; exit 1; }
[ -x "$bin_dir/vorstal" ] || { echo "FAIL: no $bin_dir/vorstal (build it first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program runs from a copy of its folder, so that its settings file stays here.
mkdir "$work/prog" "$work/data" "$work/home"
cp -a "$bin_dir/orvane" "$bin_dir/Default.mbr" "$work/prog/"
[ -d "$bin_dir/locale" ] && cp -a "$bin_dir/locale" "$work/prog/"

# A sample disk of 9 GiB (sparse), so the BIOS reports 255 heads and 63 sectors.
truncate -s 9G "$work/data/disk.img"
sfdisk -q "$work/data/disk.img" <<'TABLE'
label: dos
start=2048, size=409600, type=b, bootable
start=411648, size=8388608, type=7
start=8800256, size=2097152, type=82
start=10897408, type=83
TABLE
(cd "$work/data" && BIOS_DISKS="$work/data/disk.img" "$bin_dir/vorstal" disk0 </dev/null >/dev/null)
rm -f "$work/data/disk.img"
[ -f "$work/data/DISK0.MBR" ] || { echo "FAIL: vorstal saved no image"; exit 1; }
# Entry 1 grown by 1 GiB into entry 2: its count (file offset 8 + 446 + 12)
# becomes 409 600 + 2 097 152 = $00264000.
cp "$work/data/DISK0.MBR" "$work/data/OVERLAP.MBR"
printf '\x00\x40\x26\x00' | dd of="$work/data/OVERLAP.MBR" bs=1 seek=466 conv=notrunc status=none

# The inner part runs inside the X server.
cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1; shots=$2; lang=$3; expect=$4; first=$5; mode=${6:-load}
# The open dialog starts in the folder of the last file.
printf '[Config]\nFilename=%s\n' "$work/data/earlier.mbr" >"$work/prog/orvane.ini"
args=()
[ -n "$lang" ] && args=("/lang:$lang")
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LANG=C.UTF-8 "$work/prog/orvane" "${args[@]}" &
pid=$!
wait_for() {  # a window whose title matches $1, within 20 seconds
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
dialog=$(wait_for "$first") || { echo "FAIL: the open dialog did not show"; kill "$pid"; exit 1; }
xdotool windowfocus --sync "$dialog"
name=orvane-${lang:-en}
if [ "$mode" = default ]; then
  # Cancelled: the default image, and the geometry dialog that the entry created.
  xdotool key Escape
  geometry=$(wait_for "Define disk characteristcs") || { echo "FAIL: no geometry dialog"; kill "$pid"; exit 1; }
  sleep 0.5
  import -window "$geometry" "$shots/orvane-diskchar.png"
  xdotool windowfocus --sync "$geometry"
  xdotool key Return
  name=orvane-default
elif [ "$mode" = overlap ]; then
  xdotool type --delay 20 "OVERLAP.MBR"
  xdotool key Return
  name=orvane-overlap-${lang:-en}
else
  xdotool type --delay 20 "DISK0.MBR"
  xdotool key Return
fi
main=$(wait_for "$expect") || { echo "FAIL: no window titled '$expect'"; kill "$pid"; exit 1; }
sleep 0.5   # let the window finish painting before the picture is taken
import -window "$main" "$shots/$name.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
if [ "$mode" = overlap ]; then
  # The map's warning colour (TPartitionMap::OverlapColour) where the entries overlap.
  colours=$(convert "$shots/$name.png" -format %c histogram:info:-)
  grep -qi '#E03C28' <<<"$colours" || { echo "FAIL: $name.png shows no overlap in the partition map"; exit 1; }
fi
INNER
chmod +x "$work/inner.sh"

status=0
run() {
  if xvfb-run -a -s "-screen 0 1024x768x24" "$work/inner.sh" "$work" "$shots" "$@"; then
    echo "ok: orvane ${1:-en} ${4:-load}"
  else
    status=1
  fi
}
# The open dialog is the first window with "MBR" in its title, in both languages.
run "" "MBR loaded from: $work/data/DISK0.MBR" "MBR"
run de "MBR geladen von: $work/data/DISK0.MBR" "MBR"
run "" "MBR loaded from: $work/data/OVERLAP.MBR" "MBR" overlap
run de "MBR geladen von: $work/data/OVERLAP.MBR" "MBR" overlap
run "" "Default MBR loaded" "MBR" default
exit $status
