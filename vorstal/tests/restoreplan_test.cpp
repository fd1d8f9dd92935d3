// The restore's plan as a table of cases: from what was read, the lines and
// questions in their order, the sectors written (with what they hold now),
// or where the restore stops.
#include <gtest/gtest.h>

#include <functional>

#include "mbr/bootrepairfile.h"
#include "mbr/ebrchainfile.h"
#include "mbr/imagefingerprint.h"
#include "mbr/partitiontypes.h"
#include "vorstal/restoreplan.h"

namespace {

using dos::PlanStep;
using dos::RestoreReads;
using dos::SectorBuffer;
using dos::SectorRole;

// The extended partition covers sectors 4096 to 20479 (4096 + 16384 - 1). That end reappears in
// the expected error text for the disk that is too small.
constexpr uint32_t kExtStart = 4096, kExtSectors = 16384;
// The question mark in front is added by Transcript and is not part of the prompt; it tells
// questions from plain lines in the expected lists.
constexpr const char* kFirst = "? Restore MBR to DISK.MBR - Confirm (Y/N):";
constexpr const char* kAnyway = "? Restore anyway - Confirm (Y/N): ";
// 131072 sectors of 512 bytes are 67108864 bytes, hence 67.1 million bytes and exactly 64 MiB.
constexpr const char* kDisk = "Drive 0 is disk.img: 131072 sectors (67.1 MB, 64.0 MiB)";

// Writes one 16-byte table entry, numbered from 1, and marks the sector with 55 AA, so that a
// buffer with at least one entry also passes as a table sector. The CHS bytes are not set here;
// ImageSector fills them in afterwards.
void PutEntry(SectorBuffer& s, int number, uint8_t type, uint32_t start, uint32_t count) {
  mbr::PartitionEntry e;
  e.PartType = type;
  e.StartLba = start;
  e.SectorCount = count;
  const mbr::EntryBytes b = e.ToBytes();
  std::copy(b.begin(), b.end(), s.begin() + static_cast<std::ptrdiff_t>(mbr::TableEntryOffset(number)));
  s[510] = 0x55;
  s[511] = 0xAA;
}

// Sector 0 with a primary and an extended partition (whole cylinders of the
// 16 x 63 geometry, so that the check finds nothing), signature C0FFEE00.
SectorBuffer ImageSector(bool extended = true) {
  SectorBuffer s{};
  // Chain() carries the same signature, which ties the chain file to this image.
  mbr::PutLe32(&s[440], 0xC0FFEE00);
  // One cylinder has 16 * 63 = 1008 sectors, so this partition starts at cylinder 1 and fills two
  // cylinders, up to sector 3023.
  PutEntry(s, 1, 0x83, 1008, 2016);
  if (extended) PutEntry(s, 2, 0x05, kExtStart, kExtSectors);
  for (int k = 1; k <= 2; ++k) {  // CHS bytes of 16 x 63
    const std::size_t at = mbr::TableEntryOffset(k);
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(s, k));
    // Without an extended partition entry 2 is empty, and its last sector, 0 + 0 - 1, would wrap
    // round to the largest 32-bit number.
    if (e.PartType == 0) continue;
    const auto put = [&](std::size_t o, uint32_t lba) {
      // Sector 1008 gives cylinder 1, head 0, sector 1; the last one, 3023, gives cylinder 2, head
      // 15, sector 63. Sectors count from 1 in CHS, the other two from 0.
      const uint32_t c = lba / (16 * 63), h = lba / 63 % 16, sec = lba % 63 + 1;
      s[at + o] = static_cast<uint8_t>(h);
      // The sector number needs six bits; bits 8 and 9 of the cylinder move down by two into the
      // top of this byte, and the low eight bits follow in the next.
      s[at + o + 1] = static_cast<uint8_t>(sec | ((c & 0x300) >> 2));
      s[at + o + 2] = static_cast<uint8_t>(c);
    };
    // The first sector's CHS bytes stand at offset 1 of the entry, the last sector's at offset 5,
    // on either side of the type byte.
    put(1, e.StartLba);
    put(5, e.StartLba + e.SectorCount - 1);
  }
  return s;
}

// Builds one link of the chain: entry 1 is the logical partition, counted from this EBR, and entry
// 2 points to the next EBR, counted from the start of the extended partition. A next of 0 leaves
// entry 2 empty and ends the chain.
SectorBuffer Ebr(uint32_t next) {
  SectorBuffer s{};
  PutEntry(s, 1, 0x83, 2048, 2048);
  if (next) PutEntry(s, 2, 0x05, next, 4096);
  return s;
}

mbr::ChainFile Chain() {
  // The records name absolute sectors while the link inside the first EBR is relative: 8192 there
  // means 4096 + 8192 = 12288 on the disk.
  mbr::ChainFile chain{0xC0FFEE00, kExtStart, {{kExtStart, Ebr(8192)}, {kExtStart + 8192, Ebr(0)}}};
  return chain;
}

dos::DriveGeometry Drive() {
  dos::DriveGeometry d;
  d.Geometry = {130, 16, 63, 512};
  d.Extensions = true;
  d.DiskSectors = 131072;
  return d;
}

// The starting point of every case: image, sector 0 and sector 1 are readable, the drive matches
// the header and no other file lies beside the image. A case then changes just what it is about.
RestoreReads Reads() {
  RestoreReads r;
  r.ImageName = "DISK.MBR";
  r.Image = mbr::MbrImage::FromParts(Drive().Geometry, ImageSector());
  r.Drive = Drive();
  r.DiskName = "disk.img";
  // A sector of zeros, not an empty optional: it was read and holds nothing. A case that resets it
  // means a sector that could not be read.
  r.PresentMbr = SectorBuffer{};
  r.SectorOne = SectorBuffer{};
  r.UndoName = "DISK.UND";
  r.UndoCompanionName = "DISK.UND.EBR";
  return r;
}

// Adds a chain file as if it had been read, decoded and in its encoded bytes, both from the same
// chain. It sets the name too, so a case that wants another name must assign it after this call.
void WithChain(RestoreReads& r, const mbr::ChainFile& chain = Chain()) {
  r.Chain.Name = "DISK.EBR";
  r.Chain.Chain = chain;
  r.Chain.Bytes = mbr::EncodeChainFile(chain);
  // An address with an entry in this map could be read. Zeros there stand for an unused place,
  // which may be overwritten without a question.
  for (const mbr::ChainLink& l : chain.Records) r.Present[l.Table] = SectorBuffer{};
}

// The steps as the screen shows them: lines as they are, a question with
// "? ", and "! " before the lines of a stop.
std::vector<std::string> Transcript(const dos::RestorePlan& plan) {
  // A step's lines come before its own question, so the flat list has the order the user sees.
  std::vector<std::string> out;
  for (const PlanStep& step : plan.Steps) {
    for (const dos::PlanLine& line : step.Lines)
      out.push_back((step.What == PlanStep::Kind::Stop ? "! " : "") + line.Text());
    if (step.What == PlanStep::Kind::Ask) out.push_back("? " + step.Prompt.Text());
  }
  return out;
}

// Reduces the writes to address and role but keeps their order, since that order is part of what
// the cases check.
std::vector<std::pair<uint64_t, SectorRole>> Written(const dos::RestorePlan& plan) {
  std::vector<std::pair<uint64_t, SectorRole>> out;
  for (const dos::SectorWrite& w : plan.Writes) out.emplace_back(w.Lba, w.Role);
  return out;
}

TEST(RestorePlan, StepsAndWritesForWhatWasRead) {
  using W = std::vector<std::pair<uint64_t, SectorRole>>;
  const std::string chainLine = "DISK.EBR holds the chain of 2 logical partitions (2 sectors), restored after the MBR";
  const std::string onlyMbr = "Only the MBR would be restored, without the logical partitions of DISK.EBR!";
  // The EBRs go to sectors 4096 and 12288, after sector 0.
  const W chainWrites{{0, SectorRole::Mbr}, {kExtStart, SectorRole::Ebr}, {kExtStart + 8192, SectorRole::Ebr}};
  const struct {
    const char* what;
    // Applied to a fresh set of reads for each case, so no case sees the changes of another.
    std::function<void(RestoreReads&)> change;
    std::vector<std::string> transcript;
    W writes;
  } cases[] = {
      {"the image alone", [](RestoreReads&) {}, {kDisk, kFirst}, {{0, SectorRole::Mbr}}},
      {"an image that could not be read: its error follows the first answer",
       [](RestoreReads& r) { r.Image.reset(); }, {kDisk, kFirst}, {}},
      {"an undo file that would replace the image: stop before asking",
       [](RestoreReads& r) { r.UndoClash = std::pair<std::string, std::string>("DISK.UND", "DISK.MBR"); },
       {kDisk, "! DISK.MBR cannot be restored under this name: its undo file DISK.UND would replace DISK.MBR; nothing "
               "was written!"},
       {}},
      {"a GUID partition table: its line before the first question, its question the second",
       [](RestoreReads& r) { std::copy_n("EFI PART", 8, r.SectorOne->begin()); },
       {kDisk, "Drive 0 holds a GUID partition table, which the saved MBR would hide!", kFirst, kAnyway},
       {{0, SectorRole::Mbr}}},
      {"another geometry in the header",
       [](RestoreReads& r) { r.Drive.Geometry.Heads = 255; },
       {kDisk, kFirst, "The saved MBR does not match the characteristics of Drive 0!",
        "Saved MBR: heads 16; Drive 0: heads 255", kAnyway},
       {{0, SectorRole::Mbr}}},
      {"sector 0 cannot be read: stop after the questions",
       [](RestoreReads& r) { r.PresentMbr.reset(); }, {kDisk, kFirst, "! Error reading boot sector"}, {}},
      {"the chain: each EBR after sector 0, with what it replaces",
       [](RestoreReads& r) { WithChain(r); }, {kDisk, chainLine, kFirst}, chainWrites},
      {"an EBR's place that cannot be read: asked, then sector 0 alone",
       [](RestoreReads& r) {
         WithChain(r);
         // Erasing the entry makes sector 12288 unreadable. One place that cannot be kept for
         // undoing drops the whole chain, including the EBR at 4096 that could have been written.
         r.Present.erase(kExtStart + 8192);
       },
       {kDisk, chainLine, kFirst, "Sector 12288 of drive 0 cannot be read, so it cannot be kept for undoing!",
        onlyMbr, kAnyway},
       {{0, SectorRole::Mbr}}},
      {"data where an EBR goes: asked",
       [](RestoreReads& r) {
         WithChain(r);
         // One byte that is not zero is enough: the sector is no longer empty, and it is no EBR
         // either.
         r.Present[kExtStart][0] = 0xEB;
       },
       {kDisk, chainLine, kFirst,
        "Drive 0 holds data that is no EBR in sector 4096, which DISK.EBR would overwrite!", kAnyway},
       chainWrites},
      {"the chain past the disk's last sector (a larger disk's image)",
       [](RestoreReads& r) {
         WithChain(r);
         // The last sector is now 8191. The EBR at 4096 would still fit, but the one at 12288 does
         // not, and the chain is refused as a whole. The partition table of the image also runs
         // past the end, which brings its own question.
         r.Drive.DiskSectors = 8192;
       },
       {"Drive 0 is disk.img: 8192 sectors (4.2 MB, 4.0 MiB)",
        "Error: Entry 2 ends at sector 20479, but the disk's last sector is 8191, so the end of the partition does "
        "not exist.",
        "DISK.EBR is not restored: its EBR at sector 12288 lies past the disk's last sector (8191)", kFirst,
        "The partition table of the saved MBR has errors!", kAnyway, onlyMbr, kAnyway},
       {{0, SectorRole::Mbr}}},
      {"EBRs beyond cylinder 1023 with the extensions: written by LBA",
       [](RestoreReads& r) {
         // With 2 heads and 4 sectors a cylinder has 8 sectors, so sector 12288 lies in cylinder
         // 1536, past the limit of 1023, while 4096 lies in cylinder 512. The other geometry also
         // causes the mismatch question.
         r.Drive.Geometry = {2048, 2, 4, 512};
         WithChain(r);
       },
       {kDisk, chainLine, kFirst, "The saved MBR does not match the characteristics of Drive 0!",
        "Saved MBR: cylinders 130, heads 16, sectors per track 63; Drive 0: cylinders 2048, heads 2, sectors per "
        "track 4",
        kAnyway},
       chainWrites},
      {"the same without the extensions: refused for that reason",
       [](RestoreReads& r) {
         r.Drive.Geometry = {2048, 2, 4, 512};
         // The geometry is that of the case before; this switch alone turns an accepted chain into
         // a refused one.
         r.Drive.Extensions = false;
         WithChain(r);
       },
       {kDisk, "DISK.EBR is not restored: its EBR at sector 12288 lies beyond cylinder 1023, which the BIOS cannot reach "
        "without extensions",
        kFirst, "The saved MBR does not match the characteristics of Drive 0!",
        "Saved MBR: cylinders 130, heads 16, sectors per track 63; Drive 0: cylinders 2048, heads 2, sectors per "
        "track 4",
        kAnyway, onlyMbr, kAnyway},
       {{0, SectorRole::Mbr}}},
      {"an undo file's sectors: back where they were, whatever its table says",
       [](RestoreReads& r) {
         r.ImageName = "DISK.UND";
         // This image has no extended partition. The kept sectors are written all the same,
         // because an undo file is not measured against the table it comes with.
         r.Image = mbr::MbrImage::FromParts(Drive().Geometry, ImageSector(false));
         mbr::ChainFile undo = Chain();
         // The kind changes the wording on the screen and the role: the sectors are written as
         // Kept instead of Ebr.
         undo.Kind = mbr::ChainKind::UndoSectors;
         undo.ExtendedStart = 0;
         WithChain(r, undo);
         // Has to follow WithChain, which sets the name to DISK.EBR.
         r.Chain.Name = "DISK.UND.EBR";
       },
       {kDisk, "DISK.UND.EBR holds 2 sectors that a restore replaced, written back after the MBR",
        "? Restore MBR to DISK.UND - Confirm (Y/N):"},
       {{0, SectorRole::Mbr}, {kExtStart, SectorRole::Kept}, {kExtStart + 8192, SectorRole::Kept}}},
      {"a companion's sector: after the EBRs, as one more write",
       [](RestoreReads& r) {
         WithChain(r);
         r.Companions.push_back(dos::CompanionWrite{1, SectorBuffer{}, SectorRole::Gpt, "DISK.GPT"});
         // The place of the companion's sector needs a present copy as well, as the places of the
         // EBRs do.
         r.Present[1] = SectorBuffer{};
       },
       {kDisk, chainLine, kFirst},
       {{0, SectorRole::Mbr}, {kExtStart, SectorRole::Ebr}, {kExtStart + 8192, SectorRole::Ebr}, {1, SectorRole::Gpt}}},
      {"a companion's sector past the disk: stop",
       [](RestoreReads& r) {
         // No present copy is given for this sector; lying past the end is what the stop reports.
         r.Companions.push_back(dos::CompanionWrite{200000, SectorBuffer{}, SectorRole::Gpt, "DISK.GPT"});
       },
       {kDisk, kFirst, "! Sector 200000 of DISK.GPT lies past the disk's last sector (131071); nothing was written!"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew in each pass, since the change works on the object itself.
    RestoreReads r = Reads();
    c.change(r);
    const dos::RestorePlan plan = dos::PlanRestore(r);
    EXPECT_EQ(Transcript(plan), c.transcript);
    // A plan that stops writes nothing.
    const bool stops = !plan.Steps.empty() && plan.Steps.back().What == PlanStep::Kind::Stop;
    // The list of writes counts only when the last step is no stop. The image that could not be
    // read has no stop in its plan, so there the list itself must be empty.
    EXPECT_EQ(stops ? W{} : Written(plan), c.writes);
  }
}

// What each write keeps for the undo file: the sector as it is now, and the
// undo companion holds every one beyond sector 0 at its address.
TEST(RestorePlan, EveryWriteKeepsThePresentSectorForTheUndoFiles) {
  RestoreReads r = Reads();
  WithChain(r);
  // Different fill values for sector 0 and the first EBR's place show up any mix-up between the
  // two kept copies.
  r.PresentMbr->fill(0x11);
  r.Present[kExtStart].fill(0x22);
  const dos::RestorePlan plan = dos::PlanRestore(r);
  ASSERT_EQ(plan.Writes.size(), 3u);
  EXPECT_EQ(plan.Writes[0].Present, *r.PresentMbr);
  EXPECT_EQ(plan.Writes[0].Bytes, ImageSector());
  EXPECT_EQ(plan.Writes[1].Present, r.Present[kExtStart]);
  EXPECT_EQ(plan.Writes[1].Bytes, Chain().Records[0].Sector);
  const auto undo = dos::UndoSectors(plan.Writes);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->Kind, mbr::ChainKind::UndoSectors);
  // The signature comes from the sector 0 being replaced, filled with 0x11, and not from the
  // image: it is the one the disk has again after the undo.
  EXPECT_EQ(undo->DiskSignature, 0x11111111u);
  // Three writes but two records, because the old sector 0 goes into DISK.UND itself and not into
  // its companion.
  ASSERT_EQ(undo->Records.size(), 2u);
  EXPECT_EQ(undo->Records[0].Table, kExtStart);
  EXPECT_EQ(undo->Records[0].Sector, r.Present[kExtStart]);
  EXPECT_EQ(plan.CheckedFiles, (std::vector<std::string>{"DISK.MBR", "DISK.EBR"}));
  EXPECT_EQ(plan.Done.front().Text(), "2 logical partitions restored from DISK.EBR");
}

// The boot repair file beside the image: its sectors after the chain's, with
// one question naming the volumes; left out by /table and /code and when it
// belongs to another image, and sector by sector where writing is not safe.
TEST(RestorePlan, BootSectorsOfTheRepairFile) {
  using W = std::vector<std::pair<uint64_t, SectorRole>>;
  // Both volumes lie outside the extended partition, which ends at sector 20479, so they do not
  // collide with the chain's sectors by accident.
  constexpr uint64_t kNtfs = 40960, kFat = 60000;
  const auto filled = [](uint8_t v) {
    SectorBuffer s;
    s.fill(v);
    return s;
  };
  // A record gives the sector to repair, the sector of its backup, the start of the volume, its
  // kind and the bytes to write. The backups stand at 40960 + 8191 = 49151 for the NTFS and at
  // 60006 for the FAT32.
  const mbr::BootRepairFile twoVolumes{{},
                                       {{kNtfs, kNtfs + 8191, kNtfs, mbr::RepairedVolume::Ntfs, filled(0x11)},
                                        {kFat, kFat + 6, kFat, mbr::RepairedVolume::Fat32, filled(0x22)}}};
  // The file beside the image; the disk's backups hold their bytes, the damaged sectors zeros.
  const auto withFile = [](RestoreReads& r, const mbr::BootRepairFile& file) {
    r.BootRepair.Name = "DISK.BSR";
    r.BootRepair.File = file;
    r.BootRepair.Bytes = mbr::EncodeBootRepairFile(file);
    for (const mbr::BootRepair& record : file.Records) {
      r.Present[record.Target] = SectorBuffer{};
      // The backup on the disk equals the bytes in the file, which is the condition for writing
      // them. A case that wants a changed backup must alter it after this call.
      r.Present[record.Backup] = record.Sector;
    }
  };
  const std::string chainLine = "DISK.EBR holds the chain of 2 logical partitions (2 sectors), restored after the MBR";
  const std::string holds = "DISK.BSR holds 2 boot sectors to put back from their backups";
  const std::string noYes = "Without a yes nothing is written; /table restores the table without them.";
  // Sector numbers in the texts about boot sectors are grouped by spaces, unlike those in the
  // lines about the chain.
  const std::string ntfsLine = "  Sector 40 960 (boot sector of the NTFS at sector 40 960)";
  const std::string fatLine = "  Sector 60 000 (boot sector of the FAT32 at sector 60 000)";
  const std::vector<std::string> askBoth = {
      "DISK.BSR would write 2 boot sectors after the MBR, each from its volume's backup:", ntfsLine, fatLine, noYes,
      "? Repair the boot sectors of NTFS at sector 40 960 and FAT32 at sector 60 000 - Confirm (Y/N): "};
  const std::vector<std::string> askFat = {
      "DISK.BSR would write 1 boot sector after the MBR, from its volume's backup:", fatLine, noYes,
      "? Repair the boot sectors of FAT32 at sector 60 000 - Confirm (Y/N): "};
  // Joins the lines before the repair question with one of the two question blocks, so that each
  // case spells out just its own part.
  const auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const W mbrOnly{{0, SectorRole::Mbr}};
  const W both{{0, SectorRole::Mbr}, {kNtfs, SectorRole::BootSector}, {kFat, SectorRole::BootSector}};
  const struct {
    const char* what;
    std::function<void(RestoreReads&)> change;
    std::vector<std::string> transcript;
    W writes;
  } cases[] = {
      {"after the chain's EBRs, asked about once after the first question",
       [&](RestoreReads& r) {
         WithChain(r);
         withFile(r, twoVolumes);
       },
       cat({kDisk, chainLine, holds, kFirst}, askBoth),
       {{0, SectorRole::Mbr},
        {kExtStart, SectorRole::Ebr},
        {kExtStart + 8192, SectorRole::Ebr},
        {kNtfs, SectorRole::BootSector},
        {kFat, SectorRole::BootSector}}},
      {"after the table's own questions",
       [&](RestoreReads& r) {
         withFile(r, twoVolumes);
         r.Drive.Geometry.Heads = 255;
       },
       cat({kDisk, holds, kFirst, "The saved MBR does not match the characteristics of Drive 0!",
            "Saved MBR: heads 16; Drive 0: heads 255", kAnyway},
           askBoth),
       both},
      {"/table: no line, no question, not written",
       [&](RestoreReads& r) {
         WithChain(r);
         withFile(r, twoVolumes);
         // With the table alone chosen the chain is still restored, but the repair file is passed
         // over in silence, without even a line to say so.
         r.Parts.Table = true;
       },
       {kDisk, chainLine, kFirst},
       {{0, SectorRole::Mbr}, {kExtStart, SectorRole::Ebr}, {kExtStart + 8192, SectorRole::Ebr}}},
      {"/code: the same",
       [&](RestoreReads& r) {
         withFile(r, twoVolumes);
         r.Parts.Code = true;
       },
       {kDisk, kFirst}, mbrOnly},
      {"the fingerprint of another image: refused, the table restored",
       [&](RestoreReads& r) {
         mbr::BootRepairFile file = twoVolumes;
         // Changed before withFile, so that the encoded bytes carry the same fingerprint as the
         // decoded file.
         file.ImageFingerprint.fill(0xAB);
         withFile(r, file);
       },
       {kDisk, "DISK.BSR is not restored: it was not written with this image", kFirst}, mbrOnly},
      {"the fingerprint of this image: taken",
       [&](RestoreReads& r) {
         mbr::BootRepairFile file = twoVolumes;
         const auto image = r.Image->Bytes();
         // Taken over the bytes of the image as a whole, header included.
         file.ImageFingerprint = mbr::FingerprintOf(image);
         withFile(r, file);
       },
       cat({kDisk, holds, kFirst}, askBoth), both},
      {"a file that does not decode: named with its reason",
       [](RestoreReads& r) {
         r.BootRepair.Name = "DISK.BSR";
         r.BootRepair.Problem = "it is no boot repair file";
       },
       {kDisk, "DISK.BSR is not restored: it is no boot repair file", kFirst}, mbrOnly},
      {"a backup changed since the recovery: named, not written; the question names the other volume",
       [&](RestoreReads& r) {
         withFile(r, twoVolumes);
         // A single flipped bit is enough to leave this volume out. The other record is judged for
         // itself, so the FAT32 sector is still asked about and written.
         r.Present[kNtfs + 8191][0] ^= 1;
       },
       cat({kDisk, holds,
            "  Sector 40 960 (boot sector of the NTFS at sector 40 960) is not written: its backup at sector 49 151 "
            "has changed since the recovery",
            kFirst},
           askFat),
       {{0, SectorRole::Mbr}, {kFat, SectorRole::BootSector}}},
      {"a damaged sector that cannot be read: not written, it could not be kept for undoing",
       [&](RestoreReads& r) {
         withFile(r, twoVolumes);
         // Only the sector to be overwritten is missing; its backup is intact. What cannot be kept
         // is not replaced, even when the replacement is at hand.
         r.Present.erase(kNtfs);
       },
       cat({kDisk, holds,
            "  Sector 40 960 (boot sector of the NTFS at sector 40 960) is not written: it cannot be read, so it "
            "cannot be kept for undoing",
            kFirst},
           askFat),
       {{0, SectorRole::Mbr}, {kFat, SectorRole::BootSector}}},
      {"a sector the chain writes: never written twice; nothing left, no question",
       [&](RestoreReads& r) {
         WithChain(r);
         // The record aims at sector 4096, where the chain puts its first EBR. The chain has
         // precedence, and since no record is left the repair question is not asked.
         withFile(r, mbr::BootRepairFile{{}, {{kExtStart, kExtStart + 6, kExtStart, mbr::RepairedVolume::Fat32,
                                               filled(0x33)}}});
       },
       {kDisk, chainLine, "DISK.BSR holds 1 boot sector to put back from its backup",
        "  Sector 4 096 (boot sector of the FAT32 at sector 4 096) is not written: the restore writes that sector from "
        "another file",
        kFirst},
       {{0, SectorRole::Mbr}, {kExtStart, SectorRole::Ebr}, {kExtStart + 8192, SectorRole::Ebr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RestoreReads r = Reads();
    c.change(r);
    const dos::RestorePlan plan = dos::PlanRestore(r);
    EXPECT_EQ(Transcript(plan), c.transcript);
    // Unlike in the first table, the writes are compared directly, since none of these cases ends
    // in a stop.
    EXPECT_EQ(Written(plan), c.writes);
  }

  // What is read first, what is written and kept, checked again and said after success.
  RestoreReads r = Reads();
  withFile(r, twoVolumes);
  // For each record the sector to repair and then its backup: the first is needed for undoing, the
  // second for the comparison.
  EXPECT_EQ(dos::RestoreSectorsToRead(r), (std::vector<uint64_t>{kNtfs, kNtfs + 8191, kFat, kFat + 6}));
  const dos::RestorePlan plan = dos::PlanRestore(r);
  ASSERT_EQ(plan.Writes.size(), 3u);
  EXPECT_EQ(plan.Writes[1].Bytes, twoVolumes.Records[0].Sector);
  const auto undo = dos::UndoSectors(plan.Writes);
  ASSERT_TRUE(undo);
  // The backups are read but not written, so two records are kept and not four.
  ASSERT_EQ(undo->Records.size(), 2u);
  EXPECT_EQ(undo->Records[0].Table, kNtfs);
  EXPECT_EQ(undo->Records[0].Sector, SectorBuffer{}) << "the damaged sector, kept for undoing";
  EXPECT_EQ(plan.CheckedFiles, (std::vector<std::string>{"DISK.MBR", "DISK.BSR"}));
  std::vector<std::string> done;
  for (const dos::PlanLine& line : plan.Done) done.push_back(line.Text());
  EXPECT_EQ(done, (std::vector<std::string>{"Sector 40 960 (boot sector of the NTFS at sector 40 960) restored from DISK.BSR",
                                            "Sector 60 000 (boot sector of the FAT32 at sector 60 000) restored from DISK.BSR"}));
  // The sectors on the disk are the same as before; the fingerprint alone makes the list empty.
  r.BootRepair.File->ImageFingerprint.fill(0xAB);
  EXPECT_TRUE(dos::RestoreSectorsToRead(r).empty()) << "a refused file's sectors are not read";
}

TEST(RestorePlan, SizesInBothUnits) {
  // Counts are in sectors of 512 bytes: 2048 make 1048576 bytes, which is 1.05 million and rounds
  // to 1.0 MB, but is exactly 1 MiB.
  EXPECT_EQ(dos::SizeText(2048), "1.0 MB, 1.0 MiB");
  EXPECT_EQ(dos::SizeText(41943040), "21.5 GB, 20.0 GiB");
  // This count is 2 to the power of 32, the first that no longer fits 32 bits; cut to that width
  // it would become 0. The result is 2199023255552 bytes.
  EXPECT_EQ(dos::SizeText(4294967296ull), "2.2 TB, 2.0 TiB");
}

}  // namespace
