#!/usr/bin/env bash
# Loads the installed completion files the way bash-completion does (by the
# command's name, from a completions folder) and completes command lines of
# vorstal and mirkdale, split into words as bash splits them.
#   completion_test.sh COMPLETIONS_DIR
# COMPLETIONS_DIR holds bash-completion/completions/{vorstal,mirkdale}.
set -uo pipefail

stage=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed ($framework)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/files/sub"
touch "$work/files/DISK1.MBR" "$work/files/disk2.mbr" "$work/files/DISK2.UND" "$work/files/DISK2.RED" "$work/files/notes.txt"

# Each case: the environment's BIOS_DISKS ("-" for unset), the command line up
# to the cursor, and the completions expected, exactly ("=") or among others ("~").
cases=(
  "-|vorstal --re|=|--restore"
  "-|vorstal --|=|--code --disk= --help --restore --table --version"
  "-|vorstal -|~|-restore -table -code -d: --restore"
  "-|vorstal /t|~|/table"
  "-|vorstal /co|~|/code"
  "a.img:b.img:c.img|vorstal /d:|=|0 1 2"
  "a.img:b.img|vorstal -D:|=|0 1"
  "a.img:b.img|vorstal --disk=|=|0 1"
  "a.img:b.img|vorstal disk1 --disk |=|0 1"
  "-|vorstal --restore |=|DISK1.MBR DISK2.RED DISK2.UND disk2.mbr sub"
  "-|vorstal disk1 /restore d|=|disk2.mbr"
  "-|vorstal |=|DISK1.MBR DISK2.RED DISK2.UND disk2.mbr notes.txt sub"
  "-|vorstal -- --r|=|"
  "-|vorstal -- n|=|notes.txt"
  "-|mirkdale --|=|--disk= --help --json --protocol --recover --version"
  "-|mirkdale -|~|-p -r -d: --json"
  "-|mirkdale /|~|/p /r /d:"
  "a.img|mirkdale /d:|=|0"
  "-|mirkdale scan --json n|=|notes.txt"
)

cd "$work/files" || exit 1
export BASH_COMPLETION_USER_DIR=$stage/bash-completion
fail=0
for c in "${cases[@]}"; do
  IFS='|' read -r disks line how expected <<<"$c"
  got=$(DISKS=$disks LINE=$line FRAMEWORK=$framework bash --norc --noprofile -c '
    source "$FRAMEWORK"
    if [ "$DISKS" = - ]; then unset BIOS_DISKS; else export BIOS_DISKS=$DISKS; fi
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
    echo "FAIL: $line (BIOS_DISKS=$disks): expected $how $sorted, got: $got"
    fail=1
  fi
done
exit $fail
