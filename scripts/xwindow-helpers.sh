# shellcheck shell=bash disable=SC2154
# Window helpers for the smoke tests' parts that run inside the X server,
# sourced by them; $pid is the orvane they watch.

# wait_for <title pattern> [seconds]: prints the id of a visible window whose
# title matches, within the seconds (20 if not given); fails at once when the
# program has ended.
wait_for() {
  local id="" tries=$(( ${2:-20} * 10 ))
  for _ in $(seq "$tries"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# gone <title pattern>: no window matching it shows within a second.
gone() {
  sleep 1
  ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

# type_into <window> <text>: the text typed into the window (a file dialog's
# name field), then Return.
type_into() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 20 "$2"
  xdotool key Return
}
