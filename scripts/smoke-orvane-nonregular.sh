#!/usr/bin/env bash
# orvane in a real X server given image files that are no regular files,
# through the real open dialog: a FIFO (which would block open(2) for good)
# and a device (/dev/null, through a link named like an image) must each give
# an error box at once; a folder typed into the dialog only opens that folder.
#   smoke-orvane-nonregular.sh <program folder>
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail

bin_dir=$(cd "${1:?program folder}" && pwd)
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
[ -x "$bin_dir/orvane" ] || { echo "FAIL: no $bin_dir/orvane"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The part inside the X server uses the shared window helpers.
export xwindow_helpers
xwindow_helpers=$(cd "$(dirname "$0")" && pwd)/xwindow-helpers.sh
mkdir "$work/prog" "$work/data" "$work/home" "$work/data/FOLDER.MBR"
cp -a "$bin_dir/orvane" "$bin_dir/Default.mbr" "$work/prog/"
mkfifo "$work/data/PIPE.MBR"
ln -s /dev/null "$work/data/NULL.MBR"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1; typed=$2; expect=$3
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home" LANG=C.UTF-8 \
  "$work/prog/orvane" /lang:en 2>/dev/null &
pid=$!
finish() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap finish EXIT
# shellcheck source=scripts/xwindow-helpers.sh
. "$xwindow_helpers"
dialog=$(wait_for "^Load MBR from file\$" 10) || { echo "FAIL: the open dialog did not show"; exit 1; }
type_into "$dialog" "$typed"
if [ "$expect" = error ]; then
  box=$(wait_for "^Error\$" 10) || { echo "FAIL: $typed: no error box (orvane waits in open?)"; exit 1; }
  xdotool windowfocus --sync "$box"
  xdotool key Return
  # The window is usable again: the error box goes.
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Error\$" >/dev/null 2>&1 || exit 0
    sleep 0.1
  done
  echo "FAIL: $typed: the error box stays"
  exit 1
fi
# A folder: the dialog goes into it and stays open; nothing is loaded.
sleep 1
xdotool search --onlyvisible --name "^Load MBR from file\$" >/dev/null || { echo "FAIL: $typed closed the dialog"; exit 1; }
if xdotool search --onlyvisible --name "MBR loaded from" >/dev/null 2>&1; then
  echo "FAIL: $typed was loaded"
  exit 1
fi
INNER
chmod +x "$work/inner.sh"

status=0
for case in "PIPE.MBR error" "NULL.MBR error" "FOLDER.MBR folder"; do
  set -- $case
  if timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$work/inner.sh" "$work" "$work/data/$1" "$2"; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    status=1
  fi
done
exit $status
