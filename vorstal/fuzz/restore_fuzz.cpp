// vorstal's restore over arbitrary image files and names: the command line's
// name rule, the case-free lookup among spellings of that name in a scratch
// folder, reading the file and the header comparison, on the test disk.
// Whatever the input, the disk's MBR is written at most once, only after a
// yes to every question and once the undo file is made, and then holds
// exactly bytes 8 to 519 of the file.
// Input layout:
//   byte 0   bits 0-1: spellings of the name made as files (0-3, each with the
//            content); bit 2: no extensions; bit 3: the header is the disk's own;
//            bits 4-5: the answers (first, second question: bit set = "y");
//            bits 6-7: the disk's size (four sizes)
//   byte 1   bits of the case of each spelling's letters (rotated per spelling)
//   byte 2   n: the length of the typed name (at most 31)
//   n bytes  the typed name ("/" and NUL become "_")
//   rest     the file's content
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dostext.h"
#include "bios/geometry.h"
#include "vorstal/mbrsaver.h"
#include "testkit/testdisk.h"
#include "testkit/faketerminal.h"
#include "testkit/fuzzcheck.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

std::string Spelling(const std::string& name, uint8_t caseBits) {
  std::string s = name;
  int bit = 0;
  for (char& c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) continue;
    const bool upper = (caseBits >> (bit++ % 8)) & 1;
    c = static_cast<char>(upper ? (c & ~0x20) : (c | 0x20));
  }
  return s;
}

std::size_t FileCount(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const testkit::ScratchFolder scratch("restore-fuzz");
  for (const auto& e : fs::directory_iterator(scratch.Path())) fs::remove_all(e.path());

  const uint8_t flags = data[0];
  const std::size_t nameLength = std::min<std::size_t>(data[2] % 32, size - 3);
  std::string typed(reinterpret_cast<const char*>(data + 3), nameLength);
  for (char& c : typed)
    if (c == '/' || c == '\0') c = '_';
  if (typed.empty() || typed == "." || typed == "..") typed = "disk";
  std::string content(reinterpret_cast<const char*>(data + 3 + nameLength), size - 3 - nameLength);

  static constexpr uint64_t kSizes[] = {2048, 131072, 16450560, 1ull << 32};
  dos::TestDisk disk(kSizes[flags >> 6]);
  if (flags & 4) disk.SetNoExtensions();
  const dos::SectorBuffer before = disk.Sector(0);

  // The header vorstal builds for this disk, for the files that match it.
  const auto quiet = [](const std::string&) {};
  const dos::GeometryResult g = dos::DetermineGeometry(0, disk, quiet, quiet);
  if ((flags & 8) && g.Status == dos::GeometryStatus::Ok && content.size() >= 8) {
    const auto header = mbr::EncodeGeometry(g.Drive.Geometry);
    std::copy(header.begin(), header.end(), content.begin());
  }

  // As the command line gives it: the name rule of vorstal, in the scratch folder.
  const std::string composed =
      dos::ApplyNameRule(typed, [](std::string_view n) { return dos::ComposeDosFileName(n, "mbr"); });
  const int spellings = flags & 3;
  for (int i = 0; i < spellings; ++i) {
    const uint8_t bits = static_cast<uint8_t>((data[1] << i) | (data[1] >> (8 - i)));
    std::ofstream(scratch / Spelling(composed, bits), std::ios::binary) << content;
  }

  const std::size_t filesBefore = FileCount(scratch.Path());

  dos::VorstalOptions options;
  options.FileName = (scratch / composed).string();
  options.Restore = true;
  std::string keys;
  keys += (flags & 16) ? 'y' : 'n';
  keys += (flags & 32) ? 'Y' : 'q';
  testkit::ScriptedTerminal screen(keys);
  int exitCode = -1;
  int fileError = 0;
  try {
    exitCode = dos::RunVorstal(options, disk, screen);
  } catch (const dos::DosFileError& e) {
    fileError = e.Number();
    CHECK(e.Number() == 2 || e.Number() == 3 || e.Number() == 5 || e.Number() == 100);
  }
  CHECK(disk.WriteCount() <= 1);
  if (disk.WriteCount() == 1) {
    CHECK(fileError == 0 && exitCode == 0 && content.size() >= mbr::kImageSize && (flags & 16));
    const dos::SectorBuffer written = disk.Sector(0);
    CHECK(std::string(written.begin(), written.end()) == content.substr(8, dos::kSectorBytes));
    CHECK(screen.Shows("MBR successfully restored!"));
  } else {
    CHECK(disk.Sector(0) == before);
  }
  // A restore makes no file but its undo file, which a write always has.
  // (Spellings whose case bits agree are one file.)
  const std::size_t files = FileCount(scratch.Path());
  CHECK(files <= filesBefore + 1);
  if (disk.WriteCount() == 1) CHECK(files == filesBefore + 1);
  return 0;
}
