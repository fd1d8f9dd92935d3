#!/usr/bin/env bash
# orvane in a real X server given image files that are no regular files,
# through the real open dialog: a FIFO (which would block open(2) for good)
# and a device (/dev/null, through a link named like an image) must each give
# an error box at once; a folder typed into the dialog only opens that folder.
#   smoke-orvane-nonregular.sh <program folder>
# Exits 77 (skipped) when Xvfb or xdotool is missing. Each case has an X server
# of its own (scripts/xwindow-helpers.sh); MBR_TEST_TIME_FACTOR stretches the
# waits on a busy machine.
set -euo pipefail

bin_dir=$(cd "${1:?program folder}" && pwd)
for tool in Xvfb xauth xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
[ -x "$bin_dir/orvane" ] || { echo "FAIL: no $bin_dir/orvane"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The part inside the X server uses the shared window helpers; this part starts the servers.
export xwindow_helpers
xwindow_helpers=$(cd "$(dirname "$0")" && pwd)/xwindow-helpers.sh
# shellcheck source=scripts/xwindow-helpers.sh
. "$xwindow_helpers"
time_factor >/dev/null || exit 2
mkdir "$work/prog" "$work/data" "$work/home" "$work/data/FOLDER.MBR"
cp -a "$bin_dir/orvane" "$bin_dir/Default.mbr" "$work/prog/"
mkfifo "$work/data/PIPE.MBR"
ln -s /dev/null "$work/data/NULL.MBR"
# An image inside the folder: a name typed after the folder's is looked up there.
cp "$bin_dir/Default.mbr" "$work/data/FOLDER.MBR/INSIDE.MBR"

cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1; typed=$2; expect=$3
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home" LANG=C.UTF-8 \
  "$work/prog/orvane" /lang:en 2>"$work/orvane.err" &
pid=$!
finish() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap finish EXIT
# shellcheck source=scripts/xwindow-helpers.sh
. "$xwindow_helpers"
if ! dialog=$(wait_for "^Load MBR from file\$" 10); then
  if ! kill -0 "$pid" 2>/dev/null; then
    # It ended before its first window: what it said, and exit 3 (the
    # start-up, not the case, failed).
    echo "orvane ended before its open dialog showed:"; tail -n 5 "$work/orvane.err"
    exit 3
  fi
  echo "FAIL: the open dialog did not show"; exit 1
fi
type_into "$dialog" "$typed"
if [ "$expect" = error ]; then
  box=$(wait_for "^Error\$" 10) || { echo "FAIL: $typed: no error box (orvane waits in open?)"; exit 1; }
  xdotool windowfocus --sync "$box"
  xdotool key Return
  # The window is usable again: the error box goes.
  gone "^Error\$" || { echo "FAIL: $typed: the error box stays"; exit 1; }
  exit 0
fi
# A folder: the dialog goes into it and stays open, nothing loaded. A name
# typed next is the image inside the folder, so the first image loaded is
# that one, shown once the dialog has handled both names.
type_into "$dialog" "INSIDE.MBR"
loaded=$(wait_for "^MBR loaded from: " 10) ||
  { echo "FAIL: $typed: the dialog did not stay open in the folder"; exit 1; }
title=$(xdotool getwindowname "$loaded")
[ "$title" = "MBR loaded from: $typed/INSIDE.MBR" ] || { echo "FAIL: $typed: loaded instead: $title"; exit 1; }
INNER
chmod +x "$work/inner.sh"

status=0
for case in "PIPE.MBR error" "NULL.MBR error" "FOLDER.MBR folder"; do
  set -- $case
  # A program that ended before its first window (on a loaded machine its
  # start in the new X server can fail) is started once more, in a new
  # server; a second such end, and every failure of the case itself, fails.
  for try in 1 2; do
    result=0
    # shellcheck disable=SC2016 # expanded by the inner shell
    timeout "$(scaled 60)" bash -c '. "$1"; shift; in_xvfb "$@"' _ "$xwindow_helpers" \
      "$work/inner.sh" "$work" "$work/data/$1" "$2" || result=$?
    [ "$result" -eq 3 ] && [ "$try" -eq 1 ] || break
  done
  if [ "$result" -eq 0 ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    status=1
  fi
done
exit $status
