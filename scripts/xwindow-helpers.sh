# shellcheck shell=bash disable=SC2154
# The X helpers of the scripts that run orvane in a real X server, sourced by
# them: an X server of the script's own (Xvfb), and inside it the windows of
# the orvane whose process id is $pid.
#
# Every bound here only catches a hang: what a script checks is decided by
# events (a window shows, goes, the program ends), never by how long a wait
# was. On a busy machine MBR_TEST_TIME_FACTOR (a whole number, 1 when not set)
# stretches the bounds.

# time_factor: MBR_TEST_TIME_FACTOR, checked.
time_factor() {
  local f=${MBR_TEST_TIME_FACTOR:-1}
  if ! [[ $f =~ ^[1-9][0-9]*$ ]]; then
    echo "MBR_TEST_TIME_FACTOR must be a whole number from 1 on, not \"$f\"" >&2
    return 2
  fi
  echo "$f"
}

# scaled <seconds>: the whole seconds times the factor.
scaled() {
  local f
  f=$(time_factor) || return 2
  echo $(( $1 * f ))
}

# deadline <seconds>: the moment (microseconds) the scaled seconds from now.
deadline() {
  local s
  s=$(scaled "$1") || return 2
  echo $(( ${EPOCHREALTIME/./} + s * 1000000 ))
}

# before <deadline>: that moment has not come yet.
before() { (( ${EPOCHREALTIME/./} < $1 )); }

# xvfb_start [server arguments...]: an Xvfb of 1024 x 768 pixels on a display
# it chooses itself (-displayfd: no race with other servers starting at the
# same moment), with a cookie of its own; returns once it accepts
# connections, with DISPLAY and XAUTHORITY exported and xvfb_pid set. Extra
# arguments go to the server (-ac: any local user may connect).
xvfb_start() {
  xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX")
  local cookie number="" until
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # One entry for every display (family "wild", no display number): the
  # number is known only once the server has chosen it.
  echo "ffff 0000  0000  0012 $(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n') 0010 $cookie" |
    xauth -q -f "$xvfb_dir/auth" nmerge - 2>/dev/null
  mkfifo "$xvfb_dir/display"
  Xvfb -displayfd 3 -nolisten tcp -auth "$xvfb_dir/auth" -screen 0 1024x768x24 "$@" \
    3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 &
  xvfb_pid=$!
  # The server writes its display number once it is ready; the end of the
  # pipe without it means that it did not start.
  read -r -t "$(scaled 30)" number <"$xvfb_dir/display" || true
  if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "FAIL: Xvfb did not start: $(cat "$xvfb_dir/log")" >&2
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$number" XAUTHORITY="$xvfb_dir/auth"
  until=$(deadline 30)
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    if ! before "$until" || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "FAIL: Xvfb on $DISPLAY takes no connections: $(cat "$xvfb_dir/log")" >&2
      xvfb_stop
      return 1
    fi
    sleep 0.05
  done
}

# xvfb_stop: the server of xvfb_start ended and its folder removed.
xvfb_stop() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [ -n "${xvfb_dir:-}" ] && rm -rf "$xvfb_dir"
  xvfb_pid="" xvfb_dir=""
}

# in_xvfb [-ac] <command> [arguments...]: the command in an X server of its
# own (with -ac one that any local user may reach); its exit status.
in_xvfb() {
  local server=()
  if [ "${1:-}" = -ac ]; then server=(-ac); shift; fi
  xvfb_start "${server[@]}" || return 1
  local status=0
  "$@" || status=$?
  xvfb_stop
  return "$status"
}

# wait_for <title pattern> [seconds]: prints the id of a visible window whose
# title matches, within the seconds (20 if not given); fails at once when the
# program has ended.
wait_for() {
  local id="" until
  until=$(deadline "${2:-20}") || return 2
  while before "$until"; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# gone <title pattern> [seconds]: no window matching it is visible, or none is
# any more within the seconds (5 if not given). That a window never opens is
# shown by an event after it instead (see smoke-orvane.sh, "nosave").
gone() {
  local until
  until=$(deadline "${2:-5}") || return 2
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
    before "$until" || return 1
    sleep 0.1
  done
}

# ended [seconds]: the program ended by itself within the seconds (10 if not
# given), with exit code 0.
ended() {
  local until
  until=$(deadline "${1:-10}") || return 2
  while before "$until"; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
    sleep 0.1
  done
  return 1
}

# type_into <window> <text>: the text typed into the window (a file dialog's
# name field), then Return.
type_into() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 20 "$2"
  xdotool key Return
}

# settled_shot <window> <file.png>: a picture of the window once it has
# finished painting: two pictures in a row alike, and more than one colour in
# them (a window not painted yet is one colour); at most 20 seconds.
settled_shot() {
  local until last="" now picture=$2.ppm
  until=$(deadline 20) || return 2
  while :; do
    import -window "$1" "$picture" 2>/dev/null || { echo "FAIL: no picture of the window $1" >&2; return 1; }
    now=$(md5sum <"$picture")
    [ "$now" = "$last" ] && [ "$(identify -format %k "$picture")" -gt 1 ] && break
    before "$until" || { echo "FAIL: the window $1 did not finish painting" >&2; rm -f "$picture"; return 1; }
    last=$now
    sleep 0.2
  done
  convert "$picture" "$2"
  rm -f "$picture"
}
