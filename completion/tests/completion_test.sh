#!/usr/bin/env bash
# Loads the installed completion files the way bash-completion does (by the
# command's name, from a completions folder) and completes command lines of
# vorstal and mirkdale, split into words as bash splits them.
#   completion_test.sh COMPLETIONS_DIR
# COMPLETIONS_DIR holds bash-completion/completions/{vorstal,mirkdale}.
set -uo pipefail

stage=$1
# shellcheck source=completion/tests/completion-helpers.sh
. "$(dirname "$0")/completion-helpers.sh"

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
  expect_completions "$line (BIOS_DISKS=$disks)" "$how" "$expected" "$(completions "$line" "$disks")" || fail=1
done
exit $fail
