// vorstal's restore over arbitrary image files, names, parts, disks and
// failures, driven as the command line drives it (RunVorstal): the name rule,
// the case-free lookup among spellings of that name in a scratch folder, the
// findings and questions, /table and /code, the guard of a GUID partition
// table, the chain file beside the image (built from the input, of either
// version, bound to the image or to another, with loops and records no link
// reaches, or its bytes raw), the undo files and the mark of a restore in
// progress, and a disk whose services fail.
// Whatever the input:
//   - sector 0 is written at most once, only after a yes to every question
//     asked, and once the undo file holds the disk's present sector;
//   - beyond sector 0 only EBRs of the chain file that its links reach are
//     written, after sector 0, once each, never with a loop in the chain or
//     beside a chain file bound to another image, and with their present
//     sectors in the undo companion first; a restore said done holds each;
//   - a restore said done leaves no mark; one that wrote an EBR and failed
//     leaves it;
//   - what it then holds is the image's sector in the parts chosen and the
//     present sector elsewhere, and "MBR successfully restored!" is said only
//     when the disk holds exactly that;
//   - a disk not written keeps its sector; /code alone shows no findings and
//     never compares the header; a restore that hides a GPT the disk shows
//     says so first.
// Input layout:
//   byte 0   bits 0-1: spellings of the name made as files (0-3, each with the
//            content); bit 2: no extensions; bit 3: the header is the disk's own;
//            bits 4-5: the answers to the first two questions (bit set = "y");
//            bits 6-7: the disk's size (four sizes)
//   byte 1   bits of the case of each spelling's letters (rotated per spelling)
//   byte 2   n: the length of the typed name (at most 31)
//   byte 3   bits 0-1: /table, /code; bit 2: "EFI PART" at the disk's sector 1;
//            bit 3: a type $EE entry in the disk's present MBR; bits 4-6: what
//            fails (see Failure); bit 7: the answer to every later question
//   byte 4   with Failure::FromCall: the disk's call from which every service fails
//   byte 5   bit 0: a chain file beside the image; bit 1: of version 3 (else 1);
//            bit 2: bound to another image; bit 3: its bytes raw (the content
//            after the image's 520 bytes) instead of built; bits 4-6: its EBRs
//            (0-7); bit 7: the last EBR links back to the first
//   byte 6   bit 0: a record no link reaches; bit 1: that record lies outside
//            the extended partition; bit 2: the first EBR's place holds data;
//            bit 3: a record listed twice; bits 4-5: the EBRs' spacing
//            (8 << n sectors); bit 6: a chain that is not the image's, as
//            byte 4 picks (another disk signature, another extended start, the
//            records out of order, a link out of the extended partition, a
//            link to no record); bit 7: the runs that follow: the restore again,
//            then the restore of the undo image, then a save of the disk
//   n bytes  the typed name ("/" and NUL become "_")
//   rest     the image file's content
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <vector>
#include <string>
#include <sys/stat.h>

#include "dos/argname.h"
#include "dos/dosfile.h"
#include "dos/dostext.h"
#include "bios/geometry.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "vorstal/mbrrestore.h"
#include "vorstal/restoremark.h"
#include "vorstal/mbrsaver.h"
#include "testkit/testdisk.h"
#include "testkit/faketerminal.h"
#include "testkit/fuzzcheck.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

enum class Failure {
  None,
  Writes,        // every write fails
  Dropped,       // writes report success, the disk keeps nothing
  PresentMbr,    // sector 0 cannot be read
  SectorOne,     // sector 1 cannot be read
  UndoFile,      // a folder stands where the undo file goes
  FromCall,      // the disk is gone from one of its calls on
  NotRegular,    // the image's name is a FIFO
};

constexpr std::size_t kHeader = 7;
constexpr std::size_t kCodeBytes = 440;     // the boot code, before the disk signature
constexpr std::size_t kTableStart = 446;    // the entries and 0x55 0xAA
constexpr const char* kSuccess = "MBR successfully restored!";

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

bool HasProtectiveEntry(const dos::SectorBuffer& s) {
  for (std::size_t k = 0; k < 4; ++k)
    if (s[kTableStart + k * 16 + 4] == 0xEE) return true;
  return false;
}

void PutEntry(uint8_t* table, int number, uint8_t type, uint32_t start, uint32_t count) {
  uint8_t* e = table + (number - 1) * 16;
  e[4] = type;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<uint8_t>(start >> (8 * i));
    e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  }
}

// The chain file of the input, and what a restore may write of it.
struct BuiltChain {
  std::string bytes;                          // the file; empty: none
  std::map<uint64_t, dos::SectorBuffer> linked;  // the EBRs its links reach, where they go
  std::vector<uint64_t> never;                // records that must never be written
};

// A chain behind entry 2 of the image (made an extended entry), at a quarter
// of the disk: `ebrs` EBRs `spacing` sectors apart, each with a logical
// partition behind it.
BuiltChain BuildChain(std::string& content, uint64_t diskSectors, uint8_t shape, uint8_t more, uint8_t pick) {
  BuiltChain built;
  if (content.size() < mbr::kImageSize) return built;
  const uint32_t start = static_cast<uint32_t>(std::min<uint64_t>(diskSectors / 4, UINT32_MAX / 2));
  const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(diskSectors / 2, UINT32_MAX / 2));
  const uint32_t spacing = 8u << ((more >> 4) & 3);
  uint8_t* image = reinterpret_cast<uint8_t*>(content.data());
  PutEntry(image + 8 + kTableStart, 2, 0x05, start, size);
  image[8 + 510] = 0x55;
  image[8 + 511] = 0xAA;
  mbr::ChainFile chain;
  chain.DiskSignature = mbr::GetLe32(image + 8 + 440);
  chain.ExtendedStart = start;
  const int ebrs = (shape >> 4) & 7;
  // A loop: the last EBR links back to the second (a link to offset 0, the
  // first EBR's place, is no link at all).
  const bool loop = (shape & 128) && ebrs >= 2;
  for (int i = 0; i < ebrs; ++i) {
    mbr::ChainLink link{start + static_cast<uint64_t>(i) * spacing, {}};
    PutEntry(link.Sector.data() + kTableStart, 1, 0x83, 1, spacing - 1);
    const bool last = i == ebrs - 1;
    if (!last || loop) PutEntry(link.Sector.data() + kTableStart, 2, 0x05, last ? spacing : (i + 1) * spacing, spacing);
    link.Sector[510] = 0x55;
    link.Sector[511] = 0xAA;
    chain.Records.push_back(link);
  }
  if (ebrs == 0) chain.Records.push_back({start, {}});  // an empty extended partition
  if (more & 1) {
    // A record no link reaches: past the chain, or past the extended partition.
    const uint64_t at = (more & 2) ? uint64_t{start} + size : start + static_cast<uint64_t>(ebrs + 1) * spacing + 1;
    chain.Records.push_back({at, {}});
    chain.Records.back().Sector[510] = 0x55;
    chain.Records.back().Sector[511] = 0xAA;
    built.never.push_back(at);
  }
  if ((more & 8) && chain.Records.size() > 1) chain.Records.push_back(chain.Records.front());
  // A chain that is not the image's: nothing of it is written.
  const bool foreign = (more & 64) != 0;
  if (foreign) {
    // Those that change the chain's EBRs need two of them.
    const int variant = ebrs < 2 && pick % 5 >= 2 ? 0 : pick % 5;
    switch (variant) {
      case 0:
        chain.DiskSignature ^= 1;
        break;
      case 1:
        chain.ExtendedStart += 1;
        break;
      case 2:
        std::swap(chain.Records[0], chain.Records[1]);
        break;
      case 3:
        PutEntry(chain.Records[ebrs - 1].Sector.data() + kTableStart, 2, 0x05, size + 64, spacing);
        break;
      default:
        chain.Records.erase(chain.Records.begin() + (ebrs - 1));
        break;
    }
  }
  if (shape & 2) {
    std::string other(content.begin(), content.begin() + mbr::kImageSize);
    if (shape & 4) other[0] ^= 1;
    chain.Fingerprint = mbr::FingerprintOf(std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
  }
  // What a sound restore may write: the linked EBRs of a chain that ends.
  if (!loop && !foreign)
    for (const mbr::ChainLink& link : chain.Records)
      if (std::find(built.never.begin(), built.never.end(), link.Table) == built.never.end())
        built.linked[link.Table] = link.Sector;
  const std::vector<uint8_t> bytes = mbr::EncodeChainFile(chain);
  built.bytes.assign(bytes.begin(), bytes.end());
  return built;
}

bool StartsWithAny(const std::string& line, std::initializer_list<const char*> heads) {
  return std::any_of(heads.begin(), heads.end(), [&](const char* h) { return line.starts_with(h); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static const testkit::ScratchFolder scratch("restore-fuzz");
  for (const auto& e : fs::directory_iterator(scratch.Path())) fs::remove_all(e.path());

  const uint8_t flags = data[0];
  const uint8_t more = data[3];
  const std::size_t nameLength = std::min<std::size_t>(data[2] % 32, size - kHeader);
  std::string typed(reinterpret_cast<const char*>(data + kHeader), nameLength);
  for (char& c : typed)
    if (c == '/' || c == '\0') c = '_';
  if (typed.empty() || typed == "." || typed == "..") typed = "disk";
  std::string content(reinterpret_cast<const char*>(data + kHeader + nameLength), size - kHeader - nameLength);

  dos::RestoreParts parts;
  parts.Table = (more & 1) != 0;
  parts.Code = (more & 2) != 0;
  const auto failure = static_cast<Failure>((more >> 4) & 7);

  static constexpr uint64_t kSizes[] = {2048, 131072, 16450560, 1ull << 32};
  dos::TestDisk disk(kSizes[flags >> 6]);
  if (flags & 4) disk.SetNoExtensions();
  // The disk's present sector: a signed table, with a $EE entry if asked.
  dos::SectorBuffer present{};
  for (std::size_t i = 0; i < kTableStart; ++i) present[i] = static_cast<uint8_t>(i * 13 + 1);
  if (more & 8) present[kTableStart + 4] = 0xEE;
  present[510] = 0x55;
  present[511] = 0xAA;
  disk.SetSector(0, present);
  const bool efiHeader = (more & 4) != 0;
  if (efiHeader) {
    dos::SectorBuffer lba1{};
    std::memcpy(lba1.data(), "EFI PART", 8);
    disk.SetSector(1, lba1);
  }

  // The header vorstal builds for this disk, for the files that match it.
  const auto quiet = [](const std::string&) {};
  const dos::GeometryResult g = dos::DetermineGeometry(0, disk, quiet, quiet);
  if ((flags & 8) && g.Status == dos::GeometryStatus::Ok && content.size() >= 8) {
    const auto header = mbr::EncodeGeometry(g.Drive.Geometry);
    std::copy(header.begin(), header.end(), content.begin());
  }
  switch (failure) {
    case Failure::Writes:
      disk.FailWrites();
      break;
    case Failure::Dropped:
      disk.DropWrites();
      break;
    case Failure::PresentMbr:
      disk.FailRead(0);
      break;
    case Failure::SectorOne:
      disk.FailRead(1);
      break;
    case Failure::FromCall:
      disk.FailFromCall(disk.Calls().size() + data[4] % 16);
      break;
    default:
      break;
  }

  // The chain file beside the image, built or raw.
  const uint8_t chainShape = data[5], chainMore = data[6];
  BuiltChain chain;
  if (chainShape & 1) {
    if (chainShape & 8) {
      if (content.size() > mbr::kImageSize) chain.bytes = content.substr(mbr::kImageSize);
    } else {
      chain = BuildChain(content, disk.SectorCount(), chainShape, chainMore, data[4]);
      if (chainMore & 4) {
        for (const auto& [lba, sector] : chain.linked) {
          disk.SetSector(lba, dos::SectorBuffer{0xEB, 0x3C, 0x90});  // a file system's boot sector
          break;
        }
      }
    }
  }

  // As the command line gives it: the name rule of vorstal, in the scratch folder.
  const std::string composed =
      dos::ApplyNameRule(typed, [](std::string_view n) { return dos::ComposeDosFileName(n, "mbr"); });
  const int spellings = flags & 3;
  for (int i = 0; i < spellings; ++i) {
    const uint8_t bits = static_cast<uint8_t>((data[1] << i) | (data[1] >> (8 - i)));
    std::ofstream(scratch / Spelling(composed, bits), std::ios::binary) << content;
  }
  const std::string chainName = mbr::ChainFileName((scratch / composed).string());
  if (!chain.bytes.empty()) std::ofstream(chainName, std::ios::binary) << chain.bytes;
  const std::string undoName = dos::UndoFileName((scratch / composed).string());
  if (failure == Failure::UndoFile) fs::create_directory(undoName);
  if (failure == Failure::NotRegular) {
    std::error_code ignored;
    fs::remove(scratch / composed, ignored);
    ::mkfifo((scratch / composed).c_str(), 0600);
  }
  std::map<uint64_t, dos::SectorBuffer> presentAt;
  for (const auto& [lba, sector] : chain.linked) presentAt[lba] = disk.Sector(lba);
  const std::size_t filesBefore = FileCount(scratch.Path());

  dos::VorstalOptions options;
  options.FileName = (scratch / composed).string();
  options.Restore = true;
  options.Parts = parts;
  // Two answers from byte 0, then one for every further question.
  std::string keys;
  keys += (flags & 16) ? 'y' : 'n';
  keys += (flags & 32) ? 'Y' : 'q';
  keys += std::string(6, (more & 128) ? 'y' : 'n');
  std::size_t yesBefore = 0;  // the questions a "no" ends
  while (yesBefore < keys.size() && (keys[yesBefore] | 0x20) == 'y') ++yesBefore;
  testkit::ScriptedTerminal screen(keys);
  int exitCode = -1;
  int fileError = 0;
  try {
    exitCode = dos::RunVorstal(options, disk, screen);
  } catch (const dos::DosFileError& e) {
    fileError = e.Number();
    CHECK(e.Number() == 2 || e.Number() == 3 || e.Number() == 5 || e.Number() == 100);
  }

  if (std::getenv("RESTORE_FUZZ_SHOW"))
    for (const std::string& line : screen.lines) std::fprintf(stderr, "%s\n", line.c_str());
  const dos::SectorBuffer after = disk.Sector(0);
  std::map<uint64_t, int> writes;
  bool sectorZeroFirst = true;
  for (const auto& call : disk.Calls())
    if (call.service == dos::TestDisk::Service::WriteChs || call.service == dos::TestDisk::Service::WriteLba) {
      if (writes.empty() && call.lba != 0) sectorZeroFirst = false;
      ++writes[call.lba];
    }
  const bool written = writes.count(0) != 0;
  CHECK(sectorZeroFirst);
  bool wroteBeyond = false;
  for (const auto& [lba, n] : writes) {
    CHECK(n == 1);
    if (lba == 0) continue;
    wroteBeyond = true;
    // A raw chain file is anything; a built one writes only its linked EBRs.
    if (!(chainShape & 8)) CHECK(chain.linked.count(lba) == 1);
    CHECK(std::find(chain.never.begin(), chain.never.end(), lba) == chain.never.end());
  }
  const bool otherImage = (chainShape & 6) == 6;
  if (otherImage && !(chainShape & 8)) CHECK(!wroteBeyond);
  const std::string undoCompanion = mbr::ChainFileName(undoName);
  if (wroteBeyond) {
    // The present sectors were kept in the undo companion, bound to the undo image.
    const std::string kept = testkit::ReadAll(undoCompanion);
    const auto undoSectors = mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()));
    CHECK(undoSectors && undoSectors->Fingerprint && undoSectors->Kind == mbr::ChainKind::UndoSectors);
    const std::string undoImage = testkit::ReadAll(undoName);
    CHECK(*undoSectors->Fingerprint ==
          mbr::FingerprintOf(std::span(reinterpret_cast<const uint8_t*>(undoImage.data()), undoImage.size())));
    for (const mbr::ChainLink& record : undoSectors->Records)
      if (presentAt.count(record.Table)) CHECK(record.Sector == presentAt[record.Table]);
  }
  const bool marked = fs::exists(dos::RestoreMarkName(undoName));
  if (screen.Shows(kSuccess)) {
    CHECK(!marked);
    if (!(chainShape & 8))
      for (const auto& [lba, n] : writes)
        if (lba != 0) CHECK(disk.Sector(lba) == chain.linked[lba]);
  }
  if (wroteBeyond && !screen.Shows(kSuccess) && failure != Failure::Dropped) CHECK(marked);
  CHECK(screen.keysRead <= static_cast<int>(keys.size()));
  if (written) {
    CHECK(fileError == 0 && exitCode == 0 && content.size() >= mbr::kImageSize);
    CHECK(static_cast<std::size_t>(screen.keysRead) <= yesBefore);  // every question asked was answered yes
    // The undo file was made first: the disk's header and present sector.
    const std::string undo = testkit::ReadAll(undoName);
    CHECK(undo.size() == mbr::kImageSize);
    CHECK(undo.compare(8, dos::kSectorBytes, std::string(present.begin(), present.end())) == 0);
  }
  // The sector a restore of these parts writes: the image's bytes where the
  // parts say, the present sector's elsewhere.
  dos::SectorBuffer expected = present;
  if (content.size() >= mbr::kImageSize) {
    for (std::size_t i = 0; i < dos::kSectorBytes; ++i) {
      const bool fromImage = parts.Whole() || (parts.Code && i < kCodeBytes) || (parts.Table && i >= kTableStart);
      if (fromImage) expected[i] = static_cast<uint8_t>(content[8 + i]);
    }
  }
  if (!written) CHECK(after == present);
  if (written && after != present) CHECK(after == expected);
  if (screen.Shows(kSuccess)) CHECK(written && after == expected);
  if (written && after != expected) CHECK(!screen.Shows(kSuccess));
  if (failure == Failure::Writes || failure == Failure::UndoFile || failure == Failure::PresentMbr ||
      failure == Failure::NotRegular)
    CHECK(!screen.Shows(kSuccess));

  // Boot code alone leaves the table: no findings, no header question.
  if (!parts.WritesTable()) {
    for (const std::string& line : screen.lines) {
      CHECK(!StartsWithAny(line, {"Error: ", "Warning: ", "Note: "}));
      CHECK(line.find("does not match the characteristics") == std::string::npos);
    }
  }
  // A GPT the disk shows is hidden only after its question. (Where sector 1
  // could not be read the disk is not known to hold one.)
  bool sectorOneRead = false;
  for (const auto& call : disk.Calls())
    if (call.lba == 1 && call.ok &&
        (call.service == dos::TestDisk::Service::ReadLba || call.service == dos::TestDisk::Service::ReadChs))
      sectorOneRead = true;
  const bool gptShown = HasProtectiveEntry(present) || (efiHeader && sectorOneRead);
  if (written && parts.WritesTable() && gptShown && !HasProtectiveEntry(expected)) {
    bool asked = false;
    for (const std::string& line : screen.lines)
      if (line.find("holds a GUID partition table") != std::string::npos) asked = true;
    CHECK(asked);
  }

  // The runs that follow: a restore of the same image writes nothing while
  // the mark of one that did not end is there; the undo image's restore
  // removes the mark once done; a save binds its chain file to its image.
  if (chainMore & 128) {
    const int writesBefore = disk.WriteCount();
    testkit::ScriptedTerminal again(std::string(8, 'y'));
    try {
      dos::RunVorstal(options, disk, again);
    } catch (const dos::DosFileError&) {
    }
    if (marked) CHECK(disk.WriteCount() == writesBefore && !again.Shows(kSuccess));
    if (fs::is_regular_file(undoName)) {
      dos::VorstalOptions undo = options;
      undo.FileName = undoName;
      undo.Parts = {};
      const bool undoMarked = fs::exists(dos::RestoreMarkName(undoName));
      testkit::ScriptedTerminal back(std::string(8, 'y'));
      try {
        dos::RunVorstal(undo, disk, back);
      } catch (const dos::DosFileError&) {
      }
      if (undoMarked && back.Shows(kSuccess)) CHECK(!fs::exists(dos::RestoreMarkName(undoName)));
    }
    dos::VorstalOptions save;
    save.FileName = (scratch / "SAVED.MBR").string();
    testkit::ScriptedTerminal saved;
    try {
      dos::RunVorstal(save, disk, saved);
    } catch (const dos::DosFileError&) {
    }
    const std::string savedChain = testkit::ReadAll(scratch / "SAVED.EBR");
    if (!savedChain.empty()) {
      const auto decoded =
          mbr::DecodeChainFile(std::span(reinterpret_cast<const uint8_t*>(savedChain.data()), savedChain.size()));
      const std::string savedImage = testkit::ReadAll(scratch / "SAVED.MBR");
      CHECK(decoded && decoded->Fingerprint);
      if (savedImage.size() == mbr::kImageSize)
        CHECK(*decoded->Fingerprint ==
              mbr::FingerprintOf(std::span(reinterpret_cast<const uint8_t*>(savedImage.data()), savedImage.size())));
    }
    return 0;
  }

  // A restore makes no file but its undo files and, until it ends, its mark.
  // (Spellings whose case bits agree are one file.)
  const std::size_t files = FileCount(scratch.Path());
  CHECK(files <= filesBefore + 3);
  if (written && failure != Failure::UndoFile && !marked)
    CHECK(files == filesBefore + 1 + (fs::exists(undoCompanion) ? 1 : 0));
  if (screen.Shows(kSuccess) && wroteBeyond) CHECK(files == filesBefore + 2);
  return 0;
}
