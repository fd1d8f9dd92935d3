#!/usr/bin/env bash
# Renders one manual page with man -l and checks it: groff reports nothing, no
# menu name keeps its mnemonic's "&", the page has each section named, and
# every option of the program's usage text appears in it.
#   manpage_test.sh PAGE.gz PROGRAM|- SECTION...
# PROGRAM (vorstal or mirkdale) is asked for its usage text with "/?", on a
# scratch image through BIOS_DISKS; "-" skips that check.
set -euo pipefail

page=$1 program=$2
shift 2
fail=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export MANWIDTH=200 MANPAGER=cat PAGER=cat
unset MAN_KEEP_FORMATTING
# Without hyphenation or justification every word of the page stays whole.
if ! man --warnings --no-hyphenation --no-justification -l "$page" >"$work/page.txt" 2>"$work/warnings.txt"; then
  echo "man -l $page failed:" >&2
  cat "$work/warnings.txt" >&2
  exit 1
fi
if [ -s "$work/warnings.txt" ]; then
  echo "man -l $page warns:" >&2
  cat "$work/warnings.txt" >&2
  fail=1
fi

# A menu name stands as the menu shows it, without the "&" of its mnemonic.
if grep -nE '(^|[^&])&[[:alpha:]]' "$work/page.txt" >"$work/mnemonics.txt"; then
  echo "$page: a menu name with its mnemonic's \"&\":" >&2
  cat "$work/mnemonics.txt" >&2
  fail=1
fi

for section in "$@"; do
  if ! grep -qx "$section" "$work/page.txt"; then
    echo "$page: no section \"$section\"" >&2
    fail=1
  fi
done

if [ "$program" != - ]; then
  truncate -s 1M "$work/disk.img"
  BIOS_DISKS="$work/disk.img" "$program" '/?' >"$work/usage.txt"
  # The usage text lists options as "     /x:n     : what it does" (several
  # spellings of one option separated by commas or blanks), and may name the
  # long ones on a line "Long options: --a --b=n".
  options=$(awk -F' : ' '
    /^  +[-\/]/ { n = split($1, w, /[ ,|]+/); for (i = 1; i <= n; i++) if (w[i] ~ /^[-\/]/) print w[i] }
    /[Ll]ong options:/ { n = split($0, w, /[ ,|]+/); for (i = 1; i <= n; i++) if (w[i] ~ /^--./) print w[i] }
  ' "$work/usage.txt")
  if [ -z "$options" ]; then
    echo "$program /? lists no options:" >&2
    cat "$work/usage.txt" >&2
    fail=1
  fi
  for option in $options; do
    if ! grep -qF -- "$option" "$work/page.txt"; then
      echo "$page: the usage text's option $option is not described" >&2
      fail=1
    fi
  done
fi

[ $fail -eq 0 ] && echo "$page: rendered, $# sections${options:+, options $(echo $options)}"
exit $fail
