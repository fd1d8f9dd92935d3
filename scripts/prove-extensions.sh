#!/usr/bin/env bash
# Follows ARCHITECTURE.md's "Adding an output format" and "Adding a
# recogniser" on a scratch copy of the tree: a new format (--lines, one class
# and one row of the formats table, its line in the usage text) and a new
# recogniser (one kind, one test function and one row of the recognisers'
# table). Then builds the affected targets, runs their tests and the new
# format on an image file.
#   scripts/prove-extensions.sh            the whole proof (a build of its own: minutes)
#   scripts/prove-extensions.sh --edits    only that each step applies where the document says
# Exits 0 when every step held.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
edits_only=false
[[ ${1:-} == --edits ]] && edits_only=true
work=$(mktemp -d "${TMPDIR:-/tmp}/mbr-extensions.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src"
# The tree as it is now, without build trees or ignored files.
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$src"

fail() { echo "prove-extensions: $*" >&2; exit 1; }

# Fails unless the text is found on exactly one line of the file.
expect_once() {
  local count
  count=$(grep -cF -- "$2" "$src/$1" || true)
  [[ $count == 1 ]] || fail "$1: \"$2\" is found $count times, not once"
}
# Inserts the text after the one line that holds the pattern.
insert_after() {
  expect_once "$1" "$2"
  TEXT=$3 PATTERN=$2 perl -0pi -e 's/^(.*\Q$ENV{PATTERN}\E.*\n)/$1$ENV{TEXT}\n/m' "$src/$1"
}
# Replaces the one occurrence of a text.
replace_once() {
  expect_once "$1" "$2"
  OLD=$2 NEW=$3 perl -0pi -e 's/\Q$ENV{OLD}\E/$ENV{NEW}/' "$src/$1"
}

# --- An output format: one class, one row, its line in the usage text. ---
cat > "$src/mirkdale/linesoutput.h" <<'EOF'
// --lines: the number of the report's lines on standard output.
#pragma once

#include "mirkdale/runoutput.h"

namespace dos {

class LinesOutput : public RunOutput {
 public:
  explicit LinesOutput(int fd) : fd_(fd) {}
  void ReportLine(std::size_t, std::string_view) override { ++lines_; }
  int Finish(const RunFiles& files) override;

 private:
  int fd_;
  long lines_ = 0;
};

}  // namespace dos
EOF
cat > "$src/mirkdale/linesoutput.cpp" <<'EOF'
#include "mirkdale/linesoutput.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace dos {

int LinesOutput::Finish(const RunFiles&) {
  const std::string text = "lines " + std::to_string(lines_) + "\n";
  return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : errno;
}

}  // namespace dos
EOF
replace_once mirkdale/CMakeLists.txt "outputformats.cpp runoutputs.cpp" "outputformats.cpp linesoutput.cpp runoutputs.cpp"
insert_after mirkdale/outputformats.cpp '#include "mirkdale/jsonoutput.h"' '#include "mirkdale/linesoutput.h"'
insert_after mirkdale/outputformats.cpp 'return std::make_unique<JsonOutput>' '     }},
    {"lines", true, [](const OutputContext& c) -> std::unique_ptr<RunOutput> {
       return std::make_unique<LinesOutput>(c.Fd);'
for file in mirkdale/mirkdalerun.cpp mirkdale/tests/scanrun_test.cpp; do
  insert_after "$file" '"     --json   : the report as one JSON document on standard output",' \
    '      "     --lines  : the number of report lines on standard output",'
  replace_once "$file" "--recover --json --version --help" "--recover --json --lines --version --help"
done

# --- A recogniser: one kind, one test function, one row. ---
replace_once recovery/fsrecognition.h "Bcachefs, Zfs, Extended" "Bcachefs, Zfs, Demofs, Extended"
insert_after recovery/volumerecognisers.h "RecogniseZfs(" \
  'std::optional<FsFound> RecogniseDemofs(std::span<const uint8_t> superblock);  // sector 3'
cat >> "$src/recovery/volumerecognisers.cpp" <<'EOF'

namespace dos {

// "DEMOFS01" and the size in sectors (32-bit) after it.
std::optional<FsFound> RecogniseDemofs(std::span<const uint8_t> superblock) {
  if (std::memcmp(superblock.data(), "DEMOFS01", 8) != 0) return std::nullopt;
  const uint32_t sectors = mbr::GetLe32(&superblock[8]);
  if (sectors < 4) return std::nullopt;
  return FsFound{FsKind::Demofs, sectors};
}

}  // namespace dos
EOF
insert_after recovery/fsrecognition.cpp '{FsKind::Zfs, "ZFS member"' \
  '    {FsKind::Demofs, "demofs", 3, 1, 0x83, 0x83, RecogniseDemofs},'

echo "prove-extensions: every step applies"
$edits_only && exit 0

# --- Build what the steps touch and run its tests. ---
build=$work/build
cmake -S "$src" -B "$build" -G Ninja -DMBR_GUI=OFF -DMBR_WERROR=ON -DCMAKE_BUILD_TYPE= \
  ${CCACHE_DIR:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache} >/dev/null
targets=(include_check mirkdale vorstal mirkdale_test mirkdale_e2e_test mirkdale_json_e2e_test scan_test
  recovery_test recoverysearch_test recoveryplan_test mirkdale_recovery_e2e_test mirkdale_chain_e2e_test)
cmake --build "$build" -j"${JOBS:-6}" --target "${targets[@]}" >/dev/null
for test in "${targets[@]:3}"; do
  MBR_BIN_DIR=$build/bin "$build/tests/$test" --gtest_brief=1 >"$work/$test.log" 2>&1 || { tail -40 "$work/$test.log"; fail "$test failed"; }
  echo "prove-extensions: $test passed"
done

# The new format on an image file, never a disk of this machine.
truncate -s 8M "$work/disk.img"
out=$(cd "$work" && BIOS_DISKS=$work/disk.img "$build/bin/mirkdale" scan --lines)
[[ $out =~ ^lines\ [0-9]+$ ]] || fail "mirkdale --lines wrote: $out"
echo "prove-extensions: mirkdale --lines wrote \"$out\""

# The new recogniser on its own mark at 1 MiB: the search names it.
truncate -s 16M "$work/lost.img"
printf 'DEMOFS01\x00\x10\x00\x00' | dd of="$work/lost.img" bs=512 seek=$((2048 + 3)) conv=notrunc status=none
json=$(cd "$work" && BIOS_DISKS=$work/lost.img "$build/bin/mirkdale" lost /r --json)
grep -q '"recognised": "demofs"' <<<"$json" || fail "mirkdale /r --json did not name demofs"
echo "prove-extensions: mirkdale /r found the demofs partition at 1 MiB"
echo "prove-extensions: both extensions built and passed their tests"
