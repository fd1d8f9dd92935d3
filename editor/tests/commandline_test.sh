#!/usr/bin/env bash
# orvane's command line without a display: "--help" and "--version" answer
# before Qt looks for one, an unknown "--option" is exit code 64.
#   commandline_test.sh PROGRAM_FOLDER
set -uo pipefail

orvane=$1/orvane
[ -x "$orvane" ] || { echo "FAIL: no $orvane"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# No display of any kind, and no platform chosen for Qt.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work" \
  "$orvane" "$@" >"$work/out" 2>"$work/err"; echo $? >"$work/rc"; }
check() {  # check WHAT CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok:   $what"; else echo "FAIL: $what (exit $(cat "$work/rc"); out: $(head -c 300 "$work/out"); err: $(head -c 300 "$work/err"))"; fail=1; fi
}

run --help
check "--help exits 0" [ "$(cat "$work/rc")" = 0 ]
check "--help prints the usage" grep -q '^Usage: orvane \[/lang:de | /lang:en\] \[FILE\]$' "$work/out"
check "--help names /lang:de, FILE and --version" bash -c "grep -q -- '/lang:de' '$work/out' && grep -q -- '--version' '$work/out' && grep -q 'FILE' '$work/out'"
check "--help writes nothing to standard error" [ ! -s "$work/err" ]

run --version
check "--version exits 0" [ "$(cat "$work/rc")" = 0 ]
check "--version prints orvane 2.0.0.0" [ "$(cat "$work/out")" = "orvane 2.0.0.0" ]

run disk.mbr /lang:de --help
check "/lang:de --help is German" bash -c "[ \$(cat '$work/rc') = 0 ] && grep -q '^Aufruf: orvane' '$work/out'"

run --bogus
check "--bogus exits 64" [ "$(cat "$work/rc")" = 64 ]
check "--bogus is named on standard error" grep -q -- 'unknown option --bogus' "$work/err"
check "--bogus prints nothing on standard output" [ ! -s "$work/out" ]

if [ -w /dev/full ]; then
  env -u DISPLAY HOME="$work" "$orvane" --version >/dev/full 2>"$work/err"
  rc=$?
  check "--version to a full disk exits 74" [ "$rc" = 74 ]
fi
exit $fail
