#!/usr/bin/env bash
# Loads orvane's installed completion file the way bash-completion does (by
# the command's name, from a completions folder) and completes command lines
# of orvane, split into words as bash splits them.
#   orvane_completion_test.sh COMPLETIONS_DIR
# COMPLETIONS_DIR holds bash-completion/completions/orvane.
set -uo pipefail

stage=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed ($framework)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/files/sub"
touch "$work/files/DISK1.MBR" "$work/files/disk2.mbr" "$work/files/DISK2.UND" "$work/files/notes.txt" \
  "$work/files/sub/inner.mbr" "$work/files/--odd.mbr"

# Each case: the command line up to the cursor, and the completions expected,
# exactly ("=") or among others ("~").
cases=(
  "orvane |=|--odd.mbr DISK1.MBR disk2.mbr sub"
  "orvane d|=|disk2.mbr"
  "orvane D|=|DISK1.MBR"
  "orvane sub/|=|sub/inner.mbr"
  "orvane n|=|"
  "orvane --|=|--help --version"
  "orvane --v|=|--version"
  "orvane -|~|--help --version -lang:de -lang:en"
  "orvane /l|~|/lang:de /lang:en"
  "orvane /lang:|=|de en"
  "orvane /lang:d|=|de"
  "orvane DISK1.MBR /lang:e|=|en"
  "orvane -- -|=|--odd.mbr"
)

cd "$work/files" || exit 1
export BASH_COMPLETION_USER_DIR=$stage/bash-completion
fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r line how expected <<<"$c"
  got=$(LINE=$line FRAMEWORK=$framework bash --norc --noprofile -c '
    source "$FRAMEWORK"
    program=${LINE%% *}
    __load_completion "$program" || { echo "no completion loaded for $program"; exit; }
    function=$(complete -p "$program" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    # Words as bash makes them: blanks separate, and "=" and ":" stand alone.
    COMP_WORDS=()
    for blank_word in $LINE; do
      while IFS= read -r part; do COMP_WORDS+=("$part"); done < <(grep -o "[=:]\+\|[^=:]\+" <<<"$blank_word")
    done
    [[ $LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$LINE
    COMP_POINT=${#LINE}
    COMPREPLY=()
    "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sed "s|/$||" | LC_ALL=C sort -u | tr "\n" " "
  ' 2>&1)
  got=${got% }
  sorted=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort -u | tr '\n' ' ')
  sorted=${sorted% }
  ok=1
  if [ "$how" = "=" ]; then
    [ "$got" = "$sorted" ] || ok=0
  else
    for w in $expected; do
      [[ " $got " == *" $w "* ]] || ok=0
    done
  fi
  if [ $ok -eq 1 ]; then
    echo "ok:   $line -> $got"
  else
    echo "FAIL: $line: expected $how $sorted, got: $got"
    fail=1
  fi
done
exit $fail
