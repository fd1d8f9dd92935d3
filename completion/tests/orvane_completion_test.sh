#!/usr/bin/env bash
# Loads orvane's installed completion file the way bash-completion does (by
# the command's name, from a completions folder) and completes command lines
# of orvane, split into words as bash splits them.
#   orvane_completion_test.sh COMPLETIONS_DIR
# COMPLETIONS_DIR holds bash-completion/completions/orvane.
set -uo pipefail

stage=$1
# shellcheck source=completion/tests/completion-helpers.sh
. "$(dirname "$0")/completion-helpers.sh"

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
  "orvane /lan|=|/lang:de /lang:en"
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
  expect_completions "$line" "$how" "$expected" "$(completions "$line")" || fail=1
done
exit $fail
