#!/usr/bin/env bash
# Measures the fuzz targets (not a test): builds them with clang's source-based
# coverage in build-cov/, fuzzes each for a while (the runs it makes are
# counted, new inputs go to a scratch folder), then runs each over its kept
# corpus alone, and over the kept corpus with that run's new inputs, and
# prints the line coverage of the code the target exists for in both cases,
# for all its files and for each.
#   scripts/fuzz-coverage.sh [seconds per target, default 20]
#   scripts/fuzz-coverage.sh --large [seconds per target, default 60]
# Every target of the build (each mbr_add_fuzzer) is measured; one that this
# script names no code for is listed as such and makes it exit 1.
# --large: the targets whose inputs can be large, with large inputs: sfdisk
# scripts up to 1 MB (from a seed of 10,000 lines), disks up to 2^32 sectors
# whose search for lost partitions ends after a few seconds per input (from a
# seed with a FAT file system on every track), each input within -timeout.
# A crash or a timeout keeps its input in build-cov/ and names it. (The large
# mode prints no coverage: an input it finds may be one that takes minutes.)
# MBR_JOBS limits the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
large=0
if [ "${1:-}" = --large ]; then
  large=1
  shift
fi
seconds=${1:-$([ $large = 1 ] && echo 60 || echo 20)}
jobs=${MBR_JOBS:-$(nproc)}
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B build-cov -DMBR_FUZZ=ON -DMBR_GUI=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null

# target | the code it exists for: files, or file:regex for the functions of a
# file that the target is for (a regex over the mangled names)
declare -A code=(
  [mbrimage_fuzz]="mbr/mbrimage.cpp:FromFileBytes|Geometry|Entry|ChsCylinder|EncodeRow|Decode"
  [tablecheck_fuzz]="mbr/tablecheck.cpp"
  [numtext_fuzz]="controls/numtext.cpp controls/numedittext.cpp"
  [support_readint64_fuzz]="support/texthelpers.cpp"
  [langfile_fuzz]="support/inifile.cpp support/gnugettextinit.cpp:LowerAscii|FindCode|LanguageConfigFile|ChooseLanguage"
  [settings_fuzz]=""
  [dostext_fuzz]="dos/cp437.cpp dos/dostext.cpp dos/argname.cpp bios/disktable.cpp:Split|Number|ApplySetting|ParseDiskTable"
  [cmdline_fuzz]="cli/cmdline.cpp cli/longoptions.cpp cli/vorstaloptions.cpp cli/mirkdaleoptions.cpp dos/argname.cpp"
  [restore_fuzz]="vorstal/mbrrestore.cpp vorstal/restoreplan.cpp vorstal/chainplan.cpp vorstal/diskchain.cpp vorstal/undopair.cpp vorstal/restoremark.cpp vorstal/mbrsaver.cpp:RunVorstal dos/dosname.cpp cli/tablefindings.cpp:WriteImageFindings|TableFindingLines|BiosDiskSectors"
  [diskimage_fuzz]="bios/disktable.cpp:DiskTableBios bios/emulatedgeometry.cpp bios/geometry.cpp:ChsToLba|LbaToChs"
  [scan_fuzz]="scan/scanner.cpp scan/scanreport.cpp bios/geometry.cpp recovery/fsrecognition.cpp recovery/recoverysearch.cpp recovery/recoveryplan.cpp recovery/recoveryreport.cpp mirkdale/mirkdalerun.cpp"
  [sfdiskscript_fuzz]="editor/sfdiskscript.cpp"
  [panel_fuzz]="editor/chsextent.cpp editor/rowtext.cpp editor/partitiontypes.cpp"
  [chainfile_fuzz]="mbr/ebrchainfile.cpp mbr/ebrchain.cpp"
  [recoveryplan_fuzz]="recovery/recoveryplan.cpp recovery/recoveredsectors.cpp recovery/recoveryreport.cpp"
)
# The large mode's targets and the options of their runs.
declare -A large_options=(
  [sfdiskscript_fuzz]="-max_len=1048576 -timeout=30"
  [scan_fuzz]="-max_len=1048576 -timeout=60"
)
scan_search_seconds=3  # per input of scan_fuzz in the large mode (MBR_FUZZ_LARGE)

# Every fuzz target of the build, as CTest names their runs (fuzz.<target>).
mapfile -t names < <(ctest --test-dir build-cov -N -R '^fuzz\.' | sed -n 's/.*Test *#[0-9]*: fuzz\.//p' | sort)
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets in build-cov" >&2; exit 1; }
if [ $large = 1 ]; then
  chosen=()
  for name in "${names[@]}"; do [ -n "${large_options[$name]+set}" ] && chosen+=("$name"); done
  names=("${chosen[@]}")
fi
cmake --build build-cov -j"$jobs" --target "${names[@]}" >/dev/null

# Each target's kept corpus, as its CTest run names it (the last argument).
corpus_of() {
  ctest --test-dir build-cov -N -V -R "^fuzz\.$1\$" | sed -n 's/.*Test command: //p' | awk '{print $NF}' | tr -d '"'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The large mode's seeds, in the scratch folder of their target.
large_seeds() {
  mkdir -p "$work/sfdiskscript_fuzz" "$work/scan_fuzz"
  # 10,000 partitions without names, one sector each.
  { echo "label: dos"; echo "unit: sectors"; seq 1 10000 | awk '{printf "start=%d, size=1, type=83\n", 2048 + $1}'; } \
    >"$work/sfdiskscript_fuzz/ten-thousand-lines"
  # Disks of 2^32 - 1 and 2^32 sectors (size 0 in the large mode) with the
  # derived geometry, searched (bit 3), the last record repeated on every
  # track (bit 4): a blank MBR, then the boot sector of a FAT file system of
  # 128 sectors (the smallest mkfs.fat makes) at sector 63.
  mkfs.fat -C "$work/fat.img" 64 >/dev/null
  local size
  for size in '\xff\xff\xff\xff' '\x00\x00\x00\x00'; do
    {
      printf '\x1c\x00\x00%b' "$size"
      printf '\x00\x00\x00\x00'; head -c 512 /dev/zero
      printf '\x3f\x00\x00\x00'; head -c 512 "$work/fat.img"
    } >"$work/scan_fuzz/fat-on-every-track-$(printf '%b' "$size" | od -An -tx1 | tr -d ' \n')"
  done
}
[ $large = 1 ] && large_seeds

# Line coverage of the code over the inputs in the given folders: the lines
# with a count in llvm-cov's listing of the chosen functions, and of those
# the ones run at least once. Prints "all" and then one figure per file.
coverage() {
  local name=$1 bin=$2
  shift 2
  LLVM_PROFILE_FILE="$work/$name.profraw" MBR_FUZZ_LARGE=${MBR_FUZZ_LARGE:-} "$bin" -runs=0 "$@" >/dev/null 2>&1 || true
  "$profdata" merge -sparse -o "$work/$name.profdata" "$work/$name.profraw"
  local item file regex
  for item in ${code[$name]}; do
    file=${item%%:*}
    regex=.
    [ "$item" != "$file" ] && regex=${item#*:}
    "$cov" show "$bin" -instr-profile="$work/$name.profdata" -name-regex="$regex" "$file" |
      awk -v item="$item" '{ print item "\t" $0 }'
  done | awk -F'\t' '{
      split($2, f, "|")
      if (length(f) < 3 || f[1] !~ /^ *[0-9]+$/) next
      count = f[2]; gsub(/ /, "", count)
      if (count == "") next
      total[$1]++; all++
      if (count != "0") { covered[$1]++; hit++ }
      if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
    }
    END {
      printf "%s", (all ? sprintf("%.1f%%", 100 * hit / all) : "-")
      for (i = 1; i <= n; i++) printf "\t%s=%.1f%% of %d", order[i], 100 * covered[order[i]] / total[order[i]], total[order[i]]
      printf "\n"
    }'
}

status=0
printf '%-24s %14s %8s %8s  %s\n' target "runs (${seconds}s)" kept "+found" "lines of"
for name in "${names[@]}"; do
  bin=build-cov/tests/$name
  if [ -z "${code[$name]+set}" ]; then
    printf '%-24s %14s %8s %8s  %s\n' "$name" - - - "(this script names no code for it: add it to the table)"
    status=1
    continue
  fi
  corpus=$(corpus_of "$name")
  mkdir -p "$work/$name"
  options=(-timeout=5)
  export MBR_FUZZ_LARGE=""
  if [ $large = 1 ]; then
    read -r -a options <<<"${large_options[$name]}"
    [ "$name" = scan_fuzz ] && export MBR_FUZZ_LARGE=$scan_search_seconds
  fi
  # A run that ends without its summary (a crash, a timeout) keeps its log and input.
  LLVM_PROFILE_FILE=/dev/null "$bin" -max_total_time="$seconds" "${options[@]}" -rss_limit_mb=4096 \
    -artifact_prefix="build-cov/$name-" "$work/$name" "$corpus" >"$work/$name.log" 2>&1 || true
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/$name.log")
  if [ -z "$runs" ]; then
    cp "$work/$name.log" "build-cov/$name.log"
    found=$(sed -n 's/.*Test unit written to \(.*\)/\1/p' "$work/$name.log" | tail -1)
    runs="failed"
    echo "$name: $(grep -m1 -E 'ERROR|timeout|check failed|deadly' "$work/$name.log" || echo 'no summary'); input: ${found:-none}; log: build-cov/$name.log" >&2
    status=1
  fi
  if [ -z "${code[$name]}" ] || [ $large = 1 ]; then
    printf '%-24s %14s %8s %8s  %s\n' "$name" "$runs" - - "$([ $large = 1 ] && echo "(large inputs)" || echo "(Qt's QSettings only)")"
    continue
  fi
  IFS=$'\t' read -r -a kept <<<"$(coverage "$name" "$bin" "$corpus")"
  IFS=$'\t' read -r -a more <<<"$(coverage "$name" "$bin" "$corpus" "$work/$name")"
  printf '%-24s %14s %8s %8s  %s\n' "$name" "$runs" "${kept[0]}" "${more[0]}" "${code[$name]//:/ for }"
  # Each file's share, where the target has several.
  if [ ${#more[@]} -gt 2 ]; then
    for i in "${!more[@]}"; do
      [ "$i" = 0 ] && continue
      printf '  %-60s %s -> %s\n' "${more[$i]%%=*}" "${kept[$i]#*=}" "${more[$i]#*=}"
    done
  fi
done
exit $status
