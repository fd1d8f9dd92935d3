# shellcheck shell=bash
# Sourced by the completion tests: a command line completed the way bash does
# it, with the completion file that bash-completion loads by the command's
# name from $BASH_COMPLETION_USER_DIR, and the check of what came back.

framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed ($framework)" >&2; exit 1; }

# completions <line> [BIOS_DISKS, "-" for unset]: the completions of the line
# up to the cursor, sorted, on one line; a word offered twice stands twice.
completions() {
  local got
  got=$(DISKS=${2:--} LINE=$1 FRAMEWORK=$framework bash --norc --noprofile -c '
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
    printf "%s\n" "${COMPREPLY[@]}" | sed "s|/$||" | LC_ALL=C sort | tr "\n" " "
  ' 2>&1)
  echo "${got% }"
}

# expect_completions <label> <= or ~> <expected words> <got>: "=" wants exactly
# those words, "~" those among others; prints the outcome, fails on a miss.
expect_completions() {
  local label=$1 how=$2 expected=$3 got=$4 sorted ok=1 w
  sorted=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort -u | tr '\n' ' ')
  sorted=${sorted% }
  if [ "$how" = "=" ]; then
    [ "$got" = "$sorted" ] || ok=0
  else
    for w in $expected; do
      [[ " $got " == *" $w "* ]] || ok=0
    done
  fi
  if [ $ok -eq 1 ]; then
    echo "ok:   $label -> $got"
  else
    echo "FAIL: $label: expected $how $sorted, got: $got"
    return 1
  fi
}
