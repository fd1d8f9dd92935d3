#!/usr/bin/env bash
# orvane in a real X server where only a picture shows it: the window grown
# from its minimum size to 1000 x 850 shows a wider partition map and more
# lines of findings (screenshots at both sizes, measured); Tab from the first
# control gives the map and then the findings list a visible focus; an arrow
# key in the map moves the table's selected row; and the German window, its
# open dialog and its Info box, kept as screenshots.
#   smoke-orvane-window.sh <program folder> <folder for the screenshots>
# The X server chooses its own display (Xvfb -displayfd) and every wait is for
# a condition, within bounds that MBR_TEST_TIME_FACTOR (default 1) multiplies.
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or sfdisk is missing.
set -euo pipefail

bin_dir=$(cd "${1:?program folder}" && pwd)
shots=${2:?folder for the screenshots}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
factor=${MBR_TEST_TIME_FACTOR:-1}

for tool in Xvfb xdotool import convert compare sfdisk; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
[ -x "$bin_dir/orvane" ] || { echo "FAIL: no $bin_dir/orvane"; exit 1; }
[ -x "$bin_dir/vorstal" ] || { echo "FAIL: no $bin_dir/vorstal (build it first)"; exit 1; }

work=$(mktemp -d)
xvfb_pid="" orvane_pid=""
cleanup() {
  [ -n "$orvane_pid" ] && kill "$orvane_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# --- The X server, on a display of its own choosing --------------------------
# Xvfb writes the display's number to the descriptor once it accepts
# connections; the read waits for exactly that.
mkfifo "$work/displayfd"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t $((30 * factor)) number <"$work/displayfd" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"

# --- The images ----------------------------------------------------------------
mkdir "$work/prog" "$work/data" "$work/home"
cp -a "$bin_dir/orvane" "$bin_dir/Default.mbr" "$work/prog/"
[ -d "$bin_dir/locale" ] && cp -a "$bin_dir/locale" "$work/prog/"
truncate -s 9G "$work/data/disk.img"
sfdisk -q "$work/data/disk.img" <<'TABLE'
label: dos
start=2048, size=409600, type=b, bootable
start=411648, size=8388608, type=7
start=8800256, size=2097152, type=82
start=10897408, size=4000000, type=83
TABLE
(cd "$work/data" && BIOS_DISKS="$work/data/disk.img" "$bin_dir/vorstal" disk0 </dev/null >/dev/null)
rm -f "$work/data/disk.img"
[ -f "$work/data/DISK0.MBR" ] || fail "vorstal saved no image"
# Findings to read: entry 1 grown over the three others (its count at file
# offset 8 + 446 + 12 becomes $00B00000), entry 3 active besides entry 1.
cp "$work/data/DISK0.MBR" "$work/data/FINDINGS.MBR"
printf '\x00\x00\xB0\x00' | dd of="$work/data/FINDINGS.MBR" bs=1 seek=466 conv=notrunc status=none
printf '\x80' | dd of="$work/data/FINDINGS.MBR" bs=1 seek=486 conv=notrunc status=none

# --- Helpers ---------------------------------------------------------------------
start() {  # start <arguments>: orvane in the background, with its own home
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LANG=C.UTF-8 "$work/prog/orvane" "$@" 2>>"$work/stderr.txt" &
  orvane_pid=$!
}
stop() {
  kill "$orvane_pid" 2>/dev/null || true
  wait "$orvane_pid" 2>/dev/null || true
  orvane_pid=""
}
window() {  # window <title pattern>: the id of the visible window, once it shows
  timeout $((20 * factor)) xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}
shoot() {  # shoot <window> <file>: a screenshot once two in a row are the same (painting done)
  local previous="$work/previous.png" i
  import -window "$1" "$previous"
  for ((i = 0; i < 50 * factor; i++)); do
    import -window "$1" "$2"
    [ "$(compare -metric AE "$previous" "$2" null: 2>&1 || true)" = 0 ] && return 0
    cp "$2" "$previous"
  done
  fail "the window $1 did not stop changing"
}
# The colours of the map's blocks (TPartitionMap) and of its shared sectors.
map_colours=(-opaque '#9ECAE1' -opaque '#A1D99B' -opaque '#FDD0A2' -opaque '#CBC9E2' -opaque '#E03C28')
highlight='#308CC6'  # the highlight of the window's palette (selected rows, focus)
soft='#BAD8EC'       # the table's selected row while another control has the focus
map_box() {  # map_box <shot>: "W H X Y" of what the map's colours cover
  convert "$1" -fill black -opaque white -fill white "${map_colours[@]}" -fill black +opaque white \
    -format '%@' info: 2>/dev/null | tr 'x+' '  '
}
colour_box() {  # colour_box <shot> <colour> <crop>: "W H X Y" of that colour within the crop, "" when none
  local box
  box=$(convert "$1" -crop "$3" +repage -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info: 2>/dev/null |
    tr 'x+' '  ')
  [[ $box == "0 0 "* || $box == "1 1 "* || -z $box ]] && box=""
  echo "$box"
}
differs() {  # differs <shot> <shot> <crop>: the two differ within the crop
  convert "$1" -crop "$3" +repage "$work/crop1.png"
  convert "$2" -crop "$3" +repage "$work/crop2.png"
  [ "$(compare -metric AE "$work/crop1.png" "$work/crop2.png" null: 2>&1 || true)" != 0 ]
}
text_lines() {  # text_lines <shot> <top>: the lines of dark text below that row (the findings)
  local height
  height=$(identify -format '%h' "$1")
  convert "$1" -crop "+8+$(($2))" +repage -crop "-8-8" +repage -colorspace gray -threshold 55% -negate \
    -scale "1x$((height - $2 - 8))!" -threshold 0 -depth 8 txt:- |
    awk -F'[ ,:]+' 'NR > 1 { dark = ($0 ~ /#FFFFFF|white|gray\(255\)/) }
                    NR > 1 && dark { run++ } NR > 1 && !dark { if (run >= 4) lines++; run = 0 }
                    END { if (run >= 4) lines++; print lines + 0 }'
}

status=0

# --- The window grown: a wider map, more lines of findings ----------------------
start "$work/data/FINDINGS.MBR"
main=$(window "^MBR loaded from: $work/data/FINDINGS.MBR\$") || fail "no main window"
shoot "$main" "$shots/orvane-window-smallest.png"
read -r small_w small_h small_x small_y <<<"$(map_box "$shots/orvane-window-smallest.png")"
small_lines=$(text_lines "$shots/orvane-window-smallest.png" $((small_y + small_h + 8)))
xdotool windowmove "$main" 0 0 windowsize "$main" 1000 850
for ((i = 0; i < 100 * factor; i++)); do
  [ "$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')" = 1000x850 ] && break
  xdotool sleep 0.05
done
shoot "$main" "$shots/orvane-window-1000x850.png"
[ "$(identify -format '%wx%h' "$shots/orvane-window-1000x850.png")" = 1000x850 ] || fail "the window did not grow"
read -r big_w big_h big_x big_y <<<"$(map_box "$shots/orvane-window-1000x850.png")"
big_lines=$(text_lines "$shots/orvane-window-1000x850.png" $((big_y + big_h + 8)))
echo "map: ${small_w} px wide at the smallest size, ${big_w} px at 1000 x 850; findings: $small_lines lines, then $big_lines"
if [ "$big_w" -gt $((small_w + 300)) ]; then echo "ok:   the map takes the width"; else echo "FAIL: the map did not grow"; status=1; fi
if [ "$big_lines" -gt "$small_lines" ] && [ "$small_lines" -ge 2 ]; then
  echo "ok:   more lines of findings"
else
  echo "FAIL: not more lines of findings"; status=1
fi
stop

# --- Tab from the first control: the map's focus, then the findings' -------------
start "$work/data/FINDINGS.MBR"
main=$(window "^MBR loaded from: $work/data/FINDINGS.MBR\$") || fail "no main window"
xdotool windowfocus --sync "$main"
shoot "$main" "$work/loaded.png"
read -r map_w map_h map_x map_y <<<"$(map_box "$work/loaded.png")"
width=$(identify -format '%w' "$work/loaded.png")
map_strip="${width}x$((map_h + 12))+0+$((map_y - 6))"
findings_crop="${width}x200+0+$((map_y + map_h + 10))"
table_crop="${width}x140+0+60"
[ -z "$(colour_box "$work/loaded.png" "$highlight" "$findings_crop")" ] || fail "the findings show a selection before they have the focus"
# From the first control (the geometry's cylinders, at the window's top left) on.
xdotool mousemove --window "$main" 150 55 click 1
shoot "$main" "$work/start.png"
map_at="" findings_at=""
for ((tab = 1; tab <= 25; tab++)); do
  xdotool key Tab
  shoot "$main" "$work/tab.png"
  # The map draws its focus: its strip of the window changes, and nothing else
  # draws there.
  if [ -z "$map_at" ] && differs "$work/start.png" "$work/tab.png" "$map_strip"; then
    map_at=$tab
    cp "$work/tab.png" "$shots/orvane-window-map-focus.png"
    # An arrow key chooses the next block: its row becomes the table's selected one.
    before=$(colour_box "$work/tab.png" "$soft" "$table_crop")
    xdotool key Right
    shoot "$main" "$work/right.png"
    after=$(colour_box "$work/right.png" "$soft" "$table_crop")
    cp "$work/right.png" "$shots/orvane-window-map-right.png"
    read -r _ _ _ before_y <<<"$before"
    read -r _ _ _ after_y <<<"$after"
    if [ -n "$before" ] && [ -n "$after" ] && [ "$after_y" -gt "$before_y" ]; then
      echo "ok:   Right in the map selects the next row of the table"
    else
      echo "FAIL: Right in the map did not move the table's selection ($before -> $after)"; status=1
    fi
    cp "$work/right.png" "$work/tab.png"
    continue
  fi
  if [ -n "$map_at" ] && [ -n "$(colour_box "$work/tab.png" "$highlight" "$findings_crop")" ]; then
    findings_at=$tab
    cp "$work/tab.png" "$shots/orvane-window-findings-focus.png"
    differs "$work/right.png" "$work/tab.png" "$map_strip" || { echo "FAIL: the map kept its focus frame"; status=1; }
    break
  fi
done
if [ -n "$map_at" ] && [ "$findings_at" = $((map_at + 1)) ]; then
  echo "ok:   Tab reaches the map (stop $map_at) and then the findings (stop $findings_at), both with a visible focus"
else
  echo "FAIL: Tab did not reach the map and the findings (map: ${map_at:-never}, findings: ${findings_at:-never})"; status=1
fi
stop

# --- The German window, its open dialog and its Info box -------------------------
start /lang:de "$work/data/DISK0.MBR"
main=$(window "^MBR geladen von: $work/data/DISK0.MBR\$") || fail "no German main window"
shoot "$main" "$shots/orvane-window-de.png"
xdotool windowfocus --sync "$main"
xdotool key ctrl+o
dialog=$(window "^MBR aus Datei laden\$") || fail "no German open dialog"
shoot "$dialog" "$shots/orvane-window-de-open.png"
xdotool windowfocus --sync "$dialog"
xdotool key Escape
timeout $((10 * factor)) bash -c "while xdotool search --onlyvisible --name '^MBR aus Datei laden\$' >/dev/null 2>&1; do xdotool sleep 0.05; done" ||
  fail "the open dialog did not close"
xdotool windowfocus --sync "$main"
xdotool key alt+i
info=$(window "^Information\$") || fail "no Info box"
shoot "$info" "$shots/orvane-window-de-info.png"
echo "ok:   German window, open dialog and Info box in $shots"
stop

exit $status
