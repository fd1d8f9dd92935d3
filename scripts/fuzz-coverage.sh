#!/usr/bin/env bash
# Measures the fuzz targets (not a test): builds them with clang's source-based
# coverage in build-cov/, fuzzes each for a while (the runs it makes are
# counted, new inputs go to a scratch folder), then runs each over its kept
# corpus alone, and over the kept corpus with that run's new inputs, and
# prints the line coverage of the code the target exists for in both cases.
#   scripts/fuzz-coverage.sh [seconds per target, default 20]
# MBR_JOBS limits the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${MBR_JOBS:-$(nproc)}
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B build-cov -DMBR_FUZZ=ON -DMBR_GUI=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null

# target | the code it exists for: files, or file:regex for the functions of a
# file that the target is for (a regex over the mangled names)
targets=(
  "mbrimage_fuzz|mbr/mbrimage.cpp:FromFileBytes|Geometry|Entry|ChsCylinder|EncodeRow|Decode"
  "numtext_fuzz|controls/numtext.cpp controls/numedittext.cpp"
  "support_readint64_fuzz|support/texthelpers.cpp"
  "langfile_fuzz|support/inifile.cpp support/gnugettextinit.cpp:LowerAscii|FindCode|LanguageConfigFile|ChooseLanguage"
  "settings_fuzz|"
  "dostext_fuzz|dos/cp437.cpp dos/dostext.cpp dos/argname.cpp bios/disktable.cpp:Split|Number|ApplySetting|ParseDiskTable"
  "cmdline_fuzz|cli/cmdline.cpp dos/argname.cpp vorstal/mbrsaver.cpp:ParseVorstalArguments scan/scanner.cpp:ParseScanArguments|ProtocolFileName"
  "restore_fuzz|vorstal/mbrsaver.cpp:Restore|Confirmed dos/dosname.cpp dos/dosfile.cpp:ReadFileStart|DosErrorFromErrno|FolderOf|IsFolder|DosFileError|RuntimeErrorReport"
  "diskimage_fuzz|bios/disktable.cpp:DiskTableBios bios/emulatedgeometry.cpp bios/geometry.cpp:ChsToLba|LbaToChs"
  "scan_fuzz|scan/scanner.cpp scan/scanreport.cpp bios/geometry.cpp"
  "panel_fuzz|editor/chsextent.cpp editor/rowtext.cpp editor/partitiontypes.cpp"
)
names=()
for t in "${targets[@]}"; do names+=("${t%%|*}"); done
cmake --build build-cov -j"$jobs" --target "${names[@]}" >/dev/null

# Each target's kept corpus, as its CTest run names it (the last argument).
corpus_of() {
  ctest --test-dir build-cov -N -V -R "^fuzz\.$1\$" | sed -n 's/.*Test command: //p' | awk '{print $NF}' | tr -d '"'
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-24s %12s %8s %8s  %s\n' target "runs (${seconds}s)" kept "+found" "lines of"
for t in "${targets[@]}"; do
  name=${t%%|*}
  files=${t#*|}
  bin=build-cov/tests/$name
  corpus=$(corpus_of "$name")
  mkdir -p "$work/$name"
  # A run that ends without its summary (a crash, a timeout) keeps its log and input.
  LLVM_PROFILE_FILE=/dev/null "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix="build-cov/$name-" "$work/$name" "$corpus" >"$work/$name.log" 2>&1 || true
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/$name.log")
  [ -n "$runs" ] || { cp "$work/$name.log" "build-cov/$name.log"; runs="failed"; }
  # Line coverage of the code over the inputs in the given folders: the lines
  # with a count in llvm-cov's listing of the chosen functions, and of those
  # the ones run at least once.
  coverage() {
    LLVM_PROFILE_FILE="$work/$name.profraw" "$bin" -runs=0 "$@" >/dev/null 2>&1 || true
    "$profdata" merge -sparse -o "$work/$name.profdata" "$work/$name.profraw"
    for item in $files; do
      file=${item%%:*}
      regex=.
      [ "$item" != "$file" ] && regex=${item#*:}
      "$cov" show "$bin" -instr-profile="$work/$name.profdata" -name-regex="$regex" "$file"
    done | awk -F'|' 'NF >= 3 && $1 ~ /^ *[0-9]+$/ {
        count = $2; gsub(/ /, "", count)
        if (count == "") next
        total++; if (count != "0") covered++
      }
      END { if (total) printf "%.1f%%\n", 100 * covered / total; else print "-" }'
  }
  if [ -n "$files" ]; then
    kept=$(coverage "$corpus")
    found=$(coverage "$corpus" "$work/$name")
  else
    kept="-" found="-" files="(Qt's QSettings only)"
  fi
  printf '%-24s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "$kept" "$found" "${files//:/ for }"
done
