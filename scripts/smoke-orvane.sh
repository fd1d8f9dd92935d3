#!/usr/bin/env bash
# Smoke test of orvane in a real X server: starts the real program from a copy of
# its program folder, loads an image saved by vorstal through the real file dialog,
# and takes a screenshot of the main window, in English and in German; does the
# same with that image's entry 1 grown into entry 2, and checks that the partition
# map shows the shared sectors in its warning colour; then cancels the first
# dialog and takes the default image with its geometry dialog.
# Then the desktop editor through the keyboard, and where its settings are kept.
#   smoke-orvane.sh <program folder> <folder for the screenshots>
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing. Each run has
# an X server of its own (scripts/xwindow-helpers.sh); MBR_TEST_TIME_FACTOR
# stretches the waits on a busy machine.
set -euo pipefail

bin_dir=$(cd "${1:?program folder}" && pwd)
shots=${2:?folder for the screenshots}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)

for tool in Xvfb xauth xdotool import sfdisk; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
[ -x "$bin_dir/orvane" ] || { echo "FAIL: no $bin_dir/orvane"; exit 1; }
[ -x "$bin_dir/vorstal" ] || { echo "FAIL: no $bin_dir/vorstal (build it first)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The parts inside the X server share their window helpers; this part starts the servers.
export xwindow_helpers
xwindow_helpers=$(cd "$(dirname "$0")" && pwd)/xwindow-helpers.sh
# shellcheck source=scripts/xwindow-helpers.sh
. "$xwindow_helpers"
time_factor >/dev/null || exit 2

# The program runs from a copy of its folder, so that its settings file stays here.
copy_program() {  # copy_program <folder>: orvane, Default.mbr and the catalogues into a new folder
  mkdir "$1"
  cp -a "$bin_dir/orvane" "$bin_dir/Default.mbr" "$1/"
  if [ -d "$bin_dir/locale" ]; then cp -a "$bin_dir/locale" "$1/"; fi
}
copy_program "$work/prog"
mkdir "$work/data" "$work/home"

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
# A 1 GiB disk with two logical partitions, free room after them inside the
# extended partition and free space after that: LOGICAL.MBR and LOGICAL.EBR.
truncate -s 1G "$work/data/logical.img"
sfdisk -q "$work/data/logical.img" <<'TABLE'
label: dos
start=2048, size=409600, type=83
start=411648, size=1228800, type=5
start=413696, size=409600, type=83
start=825344, size=204800, type=7
TABLE
(cd "$work/data" && BIOS_DISKS="$work/data/logical.img" "$bin_dir/vorstal" logical </dev/null >/dev/null)
rm -f "$work/data/logical.img"
[ -f "$work/data/LOGICAL.EBR" ] || { echo "FAIL: vorstal saved no chain file"; exit 1; }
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
# shellcheck source=scripts/xwindow-helpers.sh
. "$xwindow_helpers"
dialog=$(wait_for "$first") || { echo "FAIL: the open dialog did not show"; kill "$pid"; exit 1; }
xdotool windowfocus --sync "$dialog"
name=orvane-${lang:-en}
if [ "$mode" = default ]; then
  # Cancelled: the default image, and the geometry dialog that the entry created.
  xdotool key Escape
  geometry=$(wait_for "Define disk characteristcs") || { echo "FAIL: no geometry dialog"; kill "$pid"; exit 1; }
  settled_shot "$geometry" "$shots/orvane-diskchar.png" || { kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$geometry"
  xdotool key Return
  name=orvane-default
elif [ "$mode" = overlap ]; then
  xdotool type --delay 20 "OVERLAP.MBR"
  xdotool key Return
  name=orvane-overlap-${lang:-en}
elif [ "$mode" = logical ]; then
  # Rows 5 and 6; in the map the extended partition's free room and the free
  # space after it as two blocks, each labelled inside itself.
  xdotool type --delay 20 "LOGICAL.MBR"
  xdotool key Return
  name=orvane-logical-${lang:-en}
else
  xdotool type --delay 20 "DISK0.MBR"
  xdotool key Return
fi
main=$(wait_for "$expect") || { echo "FAIL: no window titled '$expect'"; kill "$pid"; exit 1; }
settled_shot "$main" "$shots/$name.png" || { kill "$pid"; exit 1; }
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
  if in_xvfb "$work/inner.sh" "$work" "$shots" "$@"; then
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
run "" "MBR loaded from: $work/data/LOGICAL.MBR" "MBR" logical

# The desktop editor, driven by the keyboard: the file of the command line, a bad
# one, the question before unsaved updates are lost, undo and redo, Tab to the
# "..." buttons, no save before an image; and the settings of a program folder
# that the user cannot write (run as nobody where this runs as root, else a
# folder without write permission), and of a writable one.
head -c 300 "$work/data/DISK0.MBR" >"$work/data/SHORT.MBR"
mkdir "$work/data2"
cp "$work/data/DISK0.MBR" "$work/data2/OTHER.MBR"
copy_program "$work/sysprog"
printf '[Config]\nFilename=%s\n' "$work/data/earlier.mbr" >"$work/sysprog/orvane.ini"
mkdir -p "$work/userhome"
chmod 755 "$work"
chmod a+r "$work/data/"* "$work/data2/"*
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$work/userhome"
  as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
else
  chmod a-w "$work/sysprog"
  as_user=""
fi
cat >"$work/desktop.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1; flow=$2; as_user=$3
fail() { echo "FAIL ($flow): $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
start() {  # start <program folder> <home> [arguments]: orvane in the background
  local folder=$1 home=$2; shift 2
  # shellcheck disable=SC2086
  HOME="$home" XDG_CONFIG_HOME="${config:-$home/.config}" LANG=C.UTF-8 \
    $as_user "$folder/orvane" "$@" 2>"$work/stderr.txt" &
  pid=$!
}
# shellcheck source=scripts/xwindow-helpers.sh
. "$xwindow_helpers"
keys() {  # keys <window> <key>...: to the window, one after the other (a pause between, as typed)
  local window=$1; shift
  xdotool windowfocus --sync "$window"
  for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.15; done
}
loaded="MBR loaded from: $work/data/DISK0.MBR"
case $flow in
  edit)
    start "$work/prog" "$work/home" "$work/data/DISK0.MBR"
    main=$(wait_for "^$loaded\$") || fail "the command line's file was not loaded"
    # The focus is on the start cylinder; the update button is eleven Tabs on.
    keys "$main" ctrl+a 2 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
    wait_for "^\\*$loaded\$" >/dev/null || fail "no unsaved mark after the update"
    keys "$main" ctrl+q
    question=$(wait_for "^Warning\$") || fail "quitting with an update did not ask"
    keys "$question" Escape
    gone "^Warning\$" || fail "the question stayed"
    kill -0 "$pid" || fail "Cancel did not keep the window"
    keys "$main" ctrl+z
    wait_for "^$loaded\$" >/dev/null || fail "undo left the mark"
    keys "$main" ctrl+shift+z
    wait_for "^\\*$loaded\$" >/dev/null || fail "redo did not bring the update back"
    keys "$main" ctrl+q
    question=$(wait_for "^Warning\$") || fail "no question the second time"
    keys "$question" Return
    save=$(wait_for "^Save MBR to file\$") || fail "Save did not ask for the file"
    type_into "$save" "EDITED"
    ended || fail "the program did not end after saving"
    cmp -s "$work/data/EDITED.mbr" "$work/data/DISK0.MBR" && fail "the update was not saved"
    [ "$(stat -c %s "$work/data/EDITED.mbr")" = 520 ] || fail "the saved image is not 520 bytes"
    ;;
  dots)
    start "$work/prog" "$work/home" "$work/data/DISK0.MBR"
    main=$(wait_for "^$loaded\$") || fail "not loaded"
    keys "$main" Tab Tab Tab Tab Tab Tab Tab Tab space
    dialog=$(wait_for "^1\\. Partition\$") || fail "Tab did not reach the first sector's button"
    keys "$dialog" Escape
    keys "$main" Tab Tab space
    dialog=$(wait_for "^1\\. Partition\$") || fail "Tab did not reach the count's button"
    keys "$dialog" Escape
    keys "$main" ctrl+q
    ended || fail "the program did not end"
    ;;
  badfile)
    start "$work/prog" "$work/home" "$work/data/SHORT.MBR"
    box=$(wait_for "^Error\$") || fail "no error box for a short file"
    keys "$box" Return
    geometry=$(wait_for "^Define disk characteristcs\$") || fail "no fall-back to the default image"
    keys "$geometry" Return
    wait_for "^Default MBR loaded\$" >/dev/null || fail "the default image was not taken"
    kill "$pid"
    ;;
  nosave)
    # A short file chosen first: the window stays empty and nothing can be saved.
    start "$work/prog" "$work/home"
    dialog=$(wait_for "^Load MBR from file\$") || fail "no open dialog"
    type_into "$dialog" "$work/data/SHORT.MBR"
    box=$(wait_for "^Error\$") || fail "no error box"
    keys "$box" Return
    main=$(wait_for "^Orvane") || fail "no main window"
    # Keys are handled in order: once the open dialog of Ctrl+O shows, Ctrl+S
    # before it has been handled, and had it opened a dialog, that one would
    # have taken Ctrl+O.
    keys "$main" ctrl+s ctrl+o
    dialog=$(wait_for "^Load MBR from file\$") || fail "Ctrl+O after Ctrl+S opened no dialog (a save dialog?)"
    gone "^Save MBR to file\$" 1 || fail "a save dialog opened before any image was loaded"
    keys "$dialog" Escape
    kill "$pid"
    ;;
  settings)
    # settings <program folder> <home>: two starts; the second opens where the
    # first loaded, and the first used the program folder's file as default.
    folder=$4; home=$5
    start "$folder" "$home"
    dialog=$(wait_for "^Load MBR from file\$") || fail "no open dialog"
    type_into "$dialog" "DISK0.MBR"   # in the folder of the default's last file
    main=$(wait_for "^$loaded\$") || fail "the first dialog did not open where the default's file is"
    keys "$main" ctrl+o
    dialog=$(wait_for "^Load MBR from file\$") || fail "no second open dialog"
    type_into "$dialog" "$work/data2/OTHER.MBR"
    main=$(wait_for "^MBR loaded from: $work/data2/OTHER.MBR\$") || fail "OTHER.MBR not loaded"
    keys "$main" ctrl+q
    ended || fail "the first start did not end"
    start "$folder" "$home"
    dialog=$(wait_for "^Load MBR from file\$") || fail "no open dialog at the second start"
    type_into "$dialog" "OTHER.MBR"
    main=$(wait_for "^MBR loaded from: $work/data2/OTHER.MBR\$") || fail "the last file was not remembered"
    keys "$main" ctrl+q
    ended || fail "the second start did not end"
    ;;
  unwritable)
    # The user's settings cannot be written: one line on standard error, and
    # the program ends all the same.
    config="$work/not-a-folder"
    : >"$config"
    start "$4" "$5" "$work/data/DISK0.MBR"
    main=$(wait_for "^$loaded\$") || fail "not loaded"
    keys "$main" ctrl+q
    ended || fail "a settings file that cannot be written stopped the program from quitting"
    [ "$(grep -c "orvane.ini" "$work/stderr.txt")" = 1 ] || fail "not one line on standard error: $(cat "$work/stderr.txt")"
    grep -q "\"$config/orvane.ini\". Not a directory" "$work/stderr.txt" || fail "no path and reason: $(cat "$work/stderr.txt")"
    ;;
esac
INNER
chmod +x "$work/desktop.sh"
desktop() {
  # Another user's orvane reaches a server without access control.
  local access=()
  [ -n "$2" ] && access=(-ac)
  if in_xvfb "${access[@]}" "$work/desktop.sh" "$work" "$@"; then
    echo "ok: orvane $1"
  else
    status=1
  fi
}
desktop edit ""
desktop dots ""
desktop badfile ""
desktop nosave ""
# A folder the user cannot write: the settings go to the user's folder, the
# program folder's file is the default and stays as it was.
cp "$work/sysprog/orvane.ini" "$work/system-wide.ini"
desktop settings "$as_user" "$work/sysprog" "$work/userhome"
cmp -s "$work/sysprog/orvane.ini" "$work/system-wide.ini" || { echo "FAIL: the program folder's settings changed"; status=1; }
grep -qx "Filename=$work/data2/OTHER.MBR" "$work/userhome/.config/orvane.ini" ||
  { echo "FAIL: the user's settings lack the last file"; status=1; }
desktop unwritable "$as_user" "$work/sysprog" "$work/userhome"
# A writable folder: the settings stay beside the program, as always.
cp "$work/sysprog/orvane.ini" "$work/prog/orvane.ini"
desktop settings "" "$work/prog" "$work/home"
grep -qx "Filename=$work/data2/OTHER.MBR" "$work/prog/orvane.ini" ||
  { echo "FAIL: the settings beside the program lack the last file"; status=1; }
[ ! -e "$work/home/.config/orvane.ini" ] || { echo "FAIL: a user's settings file beside a writable program"; status=1; }
exit $status
