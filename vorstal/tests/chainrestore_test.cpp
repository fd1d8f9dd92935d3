// The restore on the in-memory test disk where the disk fails it or the
// chain file may not be written: what the user is told, what is written,
// and what is kept for undoing.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "mbr/ebrchainfile.h"
#include "mbr/partitiontypes.h"
#include "testkit/faketerminal.h"
#include "testkit/testdisk.h"
#include "testkit/testkit.h"
#include "vorstal/chainplan.h"
#include "vorstal/mbrsaver.h"

namespace {

namespace fs = std::filesystem;
using dos::SectorBuffer;
using dos::TestDisk;
using testkit::ScriptedTerminal;

constexpr uint32_t kExtStart = 4096, kExtSectors = 16384;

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

// Sector 0 with an extended entry, and its chain of two EBRs (at the
// extended start and 8192 sectors later), each with a logical partition of
// 2048 sectors one MiB after its EBR.
SectorBuffer Mbr() {
  SectorBuffer s{};
  mbr::PutLe32(&s[440], 0xC0FFEE00);
  PutEntry(s, 1, 0x83, 2048, 2048);
  PutEntry(s, 2, 0x05, kExtStart, kExtSectors);
  return s;
}

mbr::ChainFile Chain() {
  mbr::ChainFile chain{0xC0FFEE00, kExtStart, {}};
  for (const uint32_t at : {kExtStart, kExtStart + 8192}) {
    mbr::ChainLink link{at, {}};
    PutEntry(link.Sector, 1, 0x83, 2048, 2048);
    if (at == kExtStart) PutEntry(link.Sector, 2, 0x05, 8192, 4096);
    chain.Records.push_back(link);
  }
  return chain;
}

class ChainRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto image = mbr::MbrImage::FromParts({130, 16, 63, 512}, Mbr());
    std::ofstream(Path("DISK.MBR"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.Bytes().data()), mbr::kImageSize);
    WriteChain(Chain());
  }
  std::string Path(const char* name) const { return (scratch_.Path() / name).string(); }
  void WriteChain(const mbr::ChainFile& chain) const {
    const std::vector<uint8_t> bytes = mbr::EncodeChainFile(chain);
    std::ofstream(Path("DISK.EBR"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  int Restore(TestDisk& disk, ScriptedTerminal& screen) {
    dos::VorstalOptions o;
    o.FileName = Path("DISK.MBR");
    o.Restore = true;
    return dos::RunVorstal(o, disk, screen, [&](const std::string& l) { diagnostics_.push_back(l); });
  }

  testkit::ScratchFolder scratch_{"chainrestore"};
  std::vector<std::string> diagnostics_;
};

TEST_F(ChainRestore, SectorZeroThenEveryEbrEachReadBack) {
  TestDisk disk(131072);
  ScriptedTerminal t("y");
  EXPECT_EQ(Restore(disk, t), 0);
  EXPECT_EQ(t.lines.back(), "2 logical partitions restored from " + Path("DISK.EBR"));
  EXPECT_EQ(disk.Sector(0), Mbr());
  for (const mbr::ChainLink& link : Chain().Records) EXPECT_EQ(disk.Sector(link.Table), link.Sector);
  // Sector 0 through CHS, as it always is; the EBRs by LBA (service 0x43).
  std::vector<uint64_t> chs, lba;
  for (const TestDisk::Call& c : disk.Calls()) {
    if (c.service == TestDisk::Service::WriteChs) chs.push_back(c.lba);
    if (c.service == TestDisk::Service::WriteLba) lba.push_back(c.lba);
  }
  EXPECT_EQ(chs, (std::vector<uint64_t>{0}));
  EXPECT_EQ(lba, (std::vector<uint64_t>{kExtStart, kExtStart + 8192}));
  EXPECT_TRUE(diagnostics_.empty());
}

// The save walks the chain behind the extended entry; a chain that ends
// early is saved up to there, and the screen says where it stopped.
TEST_F(ChainRestore, SaveKeepsTheChainBesideTheImage) {
  TestDisk disk(131072);
  disk.SetSector(0, Mbr());
  for (const mbr::ChainLink& link : Chain().Records) disk.SetSector(link.Table, link.Sector);
  dos::VorstalOptions o;
  o.FileName = Path("SAVED.MBR");
  ScriptedTerminal t;
  EXPECT_EQ(dos::RunVorstal(o, disk, t), 0);
  EXPECT_EQ(t.lines.back(), "2 logical partitions saved to " + Path("SAVED.EBR"));
  const std::string bytes = testkit::ReadAll(Path("SAVED.EBR"));
  const auto saved = mbr::DecodeChainFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->Records.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(saved->Records[i].Table, Chain().Records[i].Table);
    EXPECT_EQ(saved->Records[i].Sector, Chain().Records[i].Sector);
  }
  EXPECT_EQ(saved->DiskSignature, 0xC0FFEE00u);

  // An empty extended partition: its first sector is kept, so that a
  // restore empties the partition again.
  TestDisk empty(131072);
  empty.SetSector(0, Mbr());
  ScriptedTerminal none;
  o.FileName = Path("EMPTY.MBR");
  EXPECT_EQ(dos::RunVorstal(o, empty, none), 0);
  EXPECT_EQ(none.lines.back(), "0 logical partitions saved to " + Path("EMPTY.EBR"));
  const std::string emptyBytes = testkit::ReadAll(Path("EMPTY.EBR"));
  const auto emptyChain = mbr::DecodeChainFile(std::vector<uint8_t>(emptyBytes.begin(), emptyBytes.end()));
  ASSERT_TRUE(emptyChain);
  ASSERT_EQ(emptyChain->Records.size(), 1u);
  EXPECT_EQ(emptyChain->Records[0].Table, kExtStart);
  EXPECT_EQ(emptyChain->Records[0].Sector, SectorBuffer{});

  // The second EBR links to itself.
  SectorBuffer looped = Chain().Records[1].Sector;
  PutEntry(looped, 2, 0x05, 8192, 4096);
  disk.SetSector(kExtStart + 8192, looped);
  ScriptedTerminal loop;
  o.FileName = Path("LOOP.MBR");
  EXPECT_EQ(dos::RunVorstal(o, disk, loop), 0);
  ASSERT_GE(loop.lines.size(), 2u);
  EXPECT_EQ(loop.lines[loop.lines.size() - 2], "2 logical partitions saved to " + Path("LOOP.EBR"));
  EXPECT_EQ(loop.lines.back(),
            "Warning: the chain of logical partitions stops at sector 12288: the link leads back to an EBR already read");

  // Without the extensions a read goes through CHS: 2 heads of 4 sectors put
  // sector 12288 at cylinder 1536, which 10 bits cannot carry, so it is not
  // read (the BIOS would read another sector instead); a line of its own
  // says that this BIOS can neither save nor restore the rest.
  TestDisk chs(16384, dos::ForcedGeometry{2, 4});
  chs.SetNoExtensions();
  chs.SetSector(0, Mbr());
  for (const mbr::ChainLink& link : Chain().Records) chs.SetSector(link.Table, link.Sector);
  ScriptedTerminal cut;
  o.FileName = Path("CUT.MBR");
  EXPECT_EQ(dos::RunVorstal(o, chs, cut), 0);
  ASSERT_GE(cut.lines.size(), 3u);
  EXPECT_EQ(cut.lines.back(), "The chain of logical partitions beyond cylinder 1023 cannot be saved or restored "
                              "through this BIOS: it has no Int 13 extensions");
  EXPECT_EQ(cut.lines[cut.lines.size() - 2],
            "Warning: the chain of logical partitions stops at sector 12288: it cannot be read");
  EXPECT_EQ(cut.lines[cut.lines.size() - 3], "1 logical partition saved to " + Path("CUT.EBR"));
}

// A write reported as failed may have reached the disk: only a sector that
// still reads as it was is "not written".
TEST_F(ChainRestore, AFailedWriteIsNotWrittenOnlyWhereTheSectorIsUnchanged) {
  const std::string kept = "; the previous MBR is saved in " + Path("DISK.UND");
  {
    TestDisk disk(131072);
    disk.FailWrites();
    ScriptedTerminal t("y");
    Restore(disk, t);
    EXPECT_EQ(t.lines.back(), "Error writing MBR to disk!");
    EXPECT_EQ(diagnostics_, std::vector<std::string>{"the MBR of drive 0 was not written" + kept});
  }
  diagnostics_.clear();
  {
    TestDisk disk(131072);
    disk.FailWritesAfterWriting();
    ScriptedTerminal t("y");
    Restore(disk, t);
    EXPECT_EQ(t.lines.back(), "Error writing MBR to disk!");
    EXPECT_EQ(diagnostics_, std::vector<std::string>{"the write of the MBR to drive 0 could not be confirmed: sector 0 "
                                                     "may hold the new MBR or the previous one" + kept});
    EXPECT_EQ(disk.WriteCount(), 1);  // no EBR after a sector 0 in doubt
  }
}

// A sector that cannot be read cannot be kept for undoing, so it is not
// replaced: sector 0 goes alone, and only after a question.
TEST_F(ChainRestore, AnEbrsPlaceThatCannotBeReadIsNeverReplaced) {
  for (const char* keys : {"yn", "yy"}) {
    SCOPED_TRACE(keys);
    TestDisk disk(131072);
    disk.FailRead(kExtStart + 8192);
    ScriptedTerminal t(keys);
    Restore(disk, t);
    EXPECT_TRUE(t.Shows("Sector 12288 of drive 0 cannot be read, so it cannot be kept for undoing!"));
    const bool yes = std::string(keys) == "yy";
    EXPECT_EQ(t.lines.back(), yes ? "MBR successfully restored!" : "Restore anyway - Confirm (Y/N): NO");
    EXPECT_EQ(disk.WriteCount(), yes ? 1 : 0);
    EXPECT_EQ(disk.Sector(kExtStart), SectorBuffer{});
    EXPECT_FALSE(fs::exists(Path("DISK.UND.EBR")));
  }
}

// A disk whose write of one sector fails.
class FailsOneWrite : public TestDisk {
 public:
  FailsOneWrite(uint64_t sectors, uint32_t lba) : TestDisk(sectors), lba_(lba) {}
  bool WriteSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, const SectorBuffer& buffer) override {
    if ((static_cast<uint32_t>(c) * Logical().Heads + h) * Logical().SectorsPerTrack + s - 1 == lba_) return false;
    return TestDisk::WriteSectorChs(drive, c, h, s, buffer);
  }
  bool WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) override {
    if (lba == lba_) return false;
    return TestDisk::WriteSectorLba(drive, lba, buffer);
  }

 private:
  uint32_t lba_;
};

// With the extensions and without them (CHS): the failed EBR ends the restore.
TEST_F(ChainRestore, AnEbrThatFailsStopsTheRestoreAndNamesTheUndoFiles) {
  for (const bool extensions : {true, false}) {
    SCOPED_TRACE(extensions ? "extensions" : "no extensions");
    diagnostics_.clear();
    FailsOneWrite disk(131072, kExtStart);
    if (!extensions) disk.SetNoExtensions();
    ScriptedTerminal t("yy");
    Restore(disk, t);
    EXPECT_EQ(t.lines.back(), "Error writing the logical partitions to disk!");
    EXPECT_EQ(diagnostics_, std::vector<std::string>{
                                "the EBR at sector 4096 of drive 0 was not written or could not be confirmed; sector 0 "
                                "holds the restored MBR; the previous MBR and EBRs are saved in " +
                                Path("DISK.UND") + " and " + Path("DISK.UND.EBR")});
    EXPECT_EQ(disk.Sector(0), Mbr());
    EXPECT_EQ(disk.Sector(kExtStart + 8192), SectorBuffer{});  // nothing after the failed one
    // The disk holds part of the restore: the mark stays for the next run.
    EXPECT_TRUE(fs::exists(Path("DISK.UND.RUN")));
    fs::remove(Path("DISK.UND.RUN"));
  }
}

// A disk that is gone in the middle of the chain, as a restore killed there:
// the run ends without a word of its own.
struct Killed {};
class KilledAfterWrites : public TestDisk {
 public:
  KilledAfterWrites(uint64_t sectors, int writes) : TestDisk(sectors), left_(writes) {}
  bool WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) override {
    if (left_-- == 0) throw Killed{};
    return TestDisk::WriteSectorLba(drive, lba, buffer);
  }

 private:
  int left_;
};

// A restore interrupted after its first EBR: the next save, the next restore
// of that image (which would replace the undo files) and the restore of the
// undo image say so and name the undo image; only the undo image's restore
// writes, and it clears the mark.
TEST_F(ChainRestore, AnInterruptedRestoreIsNamedByTheNextRun) {
  KilledAfterWrites disk(131072, 1);
  disk.SetSector(kExtStart, SectorBuffer{0x11});
  ScriptedTerminal t("yy");
  EXPECT_THROW(Restore(disk, t), Killed);
  ASSERT_TRUE(fs::exists(Path("DISK.UND.RUN")));
  EXPECT_EQ(disk.Sector(0), Mbr());
  const std::string line = "A restore of " + Path("DISK.MBR") + " was interrupted: the disk may hold part of it; " +
                           Path("DISK.UND") + " brings the disk back";

  dos::VorstalOptions save;
  save.FileName = Path("DISK.MBR");
  ScriptedTerminal saved;
  EXPECT_EQ(dos::RunVorstal(save, disk, saved), 0);
  EXPECT_TRUE(saved.Shows(line));

  const int writes = disk.WriteCount();
  ScriptedTerminal again("yyyy");
  Restore(disk, again);
  EXPECT_TRUE(again.Shows(line));
  EXPECT_EQ(again.lines.back(), Path("DISK.MBR") + " is not restored until " + Path("DISK.UND") + " is restored (or " +
                                    Path("DISK.UND.RUN") + " removed); nothing was written!");
  EXPECT_EQ(disk.WriteCount(), writes);

  dos::VorstalOptions undo;
  undo.FileName = Path("DISK.UND");
  undo.Restore = true;
  ScriptedTerminal back("yyyy");
  EXPECT_EQ(dos::RunVorstal(undo, disk, back), 0);
  EXPECT_TRUE(back.Shows(line));
  EXPECT_TRUE(back.Shows("MBR successfully restored!"));
  EXPECT_EQ(disk.Sector(0), SectorBuffer{});
  EXPECT_EQ(disk.Sector(kExtStart), SectorBuffer{0x11});
  EXPECT_FALSE(fs::exists(Path("DISK.UND.RUN")));
  EXPECT_FALSE(fs::exists(Path("DISK.RED.RUN")));
}

// The undo files are replaced as a pair: whichever of them cannot be
// written, the earlier pair stays whole and the disk untouched.
TEST_F(ChainRestore, AFailedUndoFileLeavesTheEarlierPairWhole) {
  TestDisk first(131072);
  ScriptedTerminal t("y");
  ASSERT_EQ(Restore(first, t), 0);
  const std::string undo = testkit::ReadAll(Path("DISK.UND")), sectors = testkit::ReadAll(Path("DISK.UND.EBR"));
  ASSERT_EQ(sectors.size(), mbr::kBoundChainHeaderSize + 2 * mbr::kChainRecordSize + 4);
  const struct {
    const char* what;
    const char* readOnly;  // the file whose replacement fails
    bool codeOnly;         // a restore of sector 0 alone, which removes the earlier companion
  } cases[] = {{"the undo image", "DISK.UND", false},
               {"the companion", "DISK.UND.EBR", false},
               {"the undo image of a restore without companion", "DISK.UND", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDisk disk(131072);
    disk.SetSector(0, SectorBuffer{0x22});
    for (const mbr::ChainLink& link : Chain().Records) disk.SetSector(link.Table, SectorBuffer{0x33});
    fs::permissions(Path(c.readOnly), fs::perms::owner_read);
    dos::VorstalOptions o;
    o.FileName = Path("DISK.MBR");
    o.Restore = true;
    o.Parts.Code = c.codeOnly;
    ScriptedTerminal again("yyyy");
    EXPECT_THROW(dos::RunVorstal(o, disk, again), dos::DosFileError);
    fs::permissions(Path(c.readOnly), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testkit::ReadAll(Path("DISK.UND")), undo);
    EXPECT_EQ(testkit::ReadAll(Path("DISK.UND.EBR")), sectors);
    EXPECT_FALSE(fs::exists(Path(".DISK.UND.EBR.earlier")));
    EXPECT_EQ(disk.WriteCount(), 0);
  }
}

// A chain file bound to another image (the save or recovery that wrote it
// failed before its image): refused with its reason, sector 0 alone only
// after a question. Here the earlier image could not be replaced.
TEST_F(ChainRestore, AChainFileOfAnotherImageIsRefused) {
  TestDisk disk(131072);
  SectorBuffer changed = Mbr();
  changed[446 + 4] = 0x07;  // the first partition's type changed since the image was saved
  disk.SetSector(0, changed);
  for (const mbr::ChainLink& link : Chain().Records) disk.SetSector(link.Table, link.Sector);
  fs::permissions(Path("DISK.MBR"), fs::perms::owner_read);
  dos::VorstalOptions o;
  o.FileName = Path("DISK.MBR");
  ScriptedTerminal saved;
  try {
    dos::RunVorstal(o, disk, saved);
    ADD_FAILURE() << "saved";
  } catch (const dos::DosFileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot create " + Path("DISK.MBR") + ": the file is read-only");
  }
  fs::permissions(Path("DISK.MBR"), fs::perms::owner_read | fs::perms::owner_write);

  TestDisk target(131072);
  ScriptedTerminal t("yn");
  Restore(target, t);
  EXPECT_TRUE(t.Shows(Path("DISK.EBR") + " is not restored: it was written with another image file (its fingerprint "
                                         "is not that of the saved MBR)"));
  EXPECT_EQ(t.lines.back(), "Restore anyway - Confirm (Y/N): NO");
  EXPECT_TRUE(t.Shows("Only the MBR would be restored, without the logical partitions of " + Path("DISK.EBR") + "!"));
  EXPECT_EQ(target.WriteCount(), 0);
}

// Only the EBRs the links reach are written: a record no link reaches is
// named and left alone; a loop or a link to a sector without a record stops
// the whole chain, which is then not written at all.
TEST_F(ChainRestore, OnlyTheLinkedChainIsWritten) {
  mbr::ChainFile extra = Chain();
  extra.Records.push_back({kExtStart + 4000, {}});
  PutEntry(extra.Records.back().Sector, 1, 0x83, 100, 100);
  WriteChain(extra);
  TestDisk disk(131072);
  const SectorBuffer data{0xEE};
  disk.SetSector(kExtStart + 4000, data);
  ScriptedTerminal t("y");
  EXPECT_EQ(Restore(disk, t), 0);
  EXPECT_TRUE(t.Shows("The record of sector 8096 in " + Path("DISK.EBR") + " is linked by no EBR and is not written"));
  EXPECT_TRUE(t.Shows(Path("DISK.EBR") + " holds the chain of 2 logical partitions (2 sectors), restored after the MBR"));
  EXPECT_EQ(disk.Sector(kExtStart + 4000), data);
  EXPECT_EQ(disk.Sector(kExtStart + 8192), Chain().Records[1].Sector);
}

TEST(ChainPlan, LinksTheChainThroughItsRecords) {
  const SectorBuffer image = Mbr();
  const auto with = [](auto change) {
    mbr::ChainFile c = Chain();
    change(c);
    return c;
  };
  SectorBuffer selfLink = Chain().Records[1].Sector;
  PutEntry(selfLink, 2, 0x05, 8192, 4096);
  const struct {
    const char* what;
    mbr::ChainFile chain;
    std::vector<uint64_t> written, unlinked;
    std::string stop;  // empty: none
  } cases[] = {
      {"the whole chain", Chain(), {kExtStart, kExtStart + 8192}, {}, ""},
      {"a link to itself", with([&](mbr::ChainFile& c) { c.Records[1].Sector = selfLink; }), {}, {},
       "its chain stops at sector 12288: the link leads back to an EBR already read"},
      {"a link to no record", with([](mbr::ChainFile& c) { c.Records.pop_back(); }), {}, {},
       "its chain stops at sector 12288: the file holds no record of it"},
      {"a linked record without an EBR", with([](mbr::ChainFile& c) { c.Records[1].Sector = {}; }), {}, {},
       "its chain stops at sector 12288: its record holds no EBR"},
      {"records beyond the end", with([](mbr::ChainFile& c) {
         c.Records.push_back({kExtStart + 100, {}});
         c.Records.push_back({kExtStart + 200, {}});
       }),
       {kExtStart, kExtStart + 8192}, {kExtStart + 100, kExtStart + 200}, ""},
      // An empty extended partition: its first sector, which holds no EBR, is written as it is.
      {"an empty extended partition", with([](mbr::ChainFile& c) {
         c.Records.resize(1);
         c.Records[0].Sector = {};
       }),
       {kExtStart}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const dos::LinkedChain linked = dos::LinkChain(c.chain, image);
    std::vector<uint64_t> written;
    for (const mbr::ChainLink& l : linked.Written) written.push_back(l.Table);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(linked.Unlinked, c.unlinked);
    EXPECT_EQ(linked.Stop, c.stop.empty() ? std::nullopt : std::optional(c.stop));
  }
}


TEST(ChainPlan, RefusesAChainThatCannotBeWrittenWhereItSays) {
  const SectorBuffer image = Mbr();
  dos::DriveGeometry drive;
  drive.Geometry = {130, 16, 63, 512};
  EXPECT_EQ(dos::ChainRefusal(Chain(), image, drive), std::nullopt);

  const auto with = [](auto change) {
    mbr::ChainFile c = Chain();
    change(c);
    return c;
  };
  SectorBuffer noExtended = image;
  noExtended[mbr::TableEntryOffset(2) + 4] = 0x83;
  mbr::ChainFile undo = Chain();
  undo.Kind = mbr::ChainKind::UndoSectors;
  undo.Records[1].Table = 100000;  // far outside the extended partition
  const struct {
    const char* what;
    mbr::ChainFile chain;
    SectorBuffer image;
    mbr::DiskGeometry geometry;
    std::string refusal;  // empty: none
    bool extensions = false;
    uint64_t diskSectors = 0;
  } cases[] = {
      {"no extended entry", Chain(), noExtended, drive.Geometry, "the saved MBR has no extended partition"},
      {"another disk", with([](mbr::ChainFile& c) { c.DiskSignature = 1; }), image, drive.Geometry,
       "it belongs to another disk (disk signature 00000001, the saved MBR's is C0FFEE00)"},
      {"another extended start", with([](mbr::ChainFile& c) { c.ExtendedStart = 2048; }), image, drive.Geometry,
       "its chain starts at sector 2048, the extended partition of the saved MBR elsewhere"},
      {"a first EBR elsewhere", with([](mbr::ChainFile& c) { std::swap(c.Records[0], c.Records[1]); }), image,
       drive.Geometry, "its first EBR is not at the start of the extended partition"},
      {"outside the extended partition", with([](mbr::ChainFile& c) { c.Records[1].Table = kExtStart + kExtSectors; }),
       image, drive.Geometry, "its EBR at sector 20480 lies outside the extended partition (sectors 4096 to 20479)"},
      {"listed twice", with([](mbr::ChainFile& c) { c.Records[1].Table = kExtStart; }), image, drive.Geometry,
       "its EBR at sector 4096 is listed twice"},
      // 2 heads of 4 sectors: sector 12288 is cylinder 1536, beyond what CHS can carry.
      {"beyond cylinder 1023", Chain(), image, mbr::DiskGeometry{2048, 2, 4, 512},
       "its EBR at sector 12288 lies beyond cylinder 1023, which the BIOS cannot reach without extensions", false},
      // The same with the extensions: written by LBA, only the disk's end counts.
      {"beyond cylinder 1023 with extensions", Chain(), image, mbr::DiskGeometry{2048, 2, 4, 512}, "", true},
      {"past the disk's last sector", Chain(), image, drive.Geometry,
       "its EBR at sector 12288 lies past the disk's last sector (12287)", true, 12288},
      // An undo file's sectors go back where they were, whatever the table says.
      {"undo sectors without an extended entry", undo, noExtended, drive.Geometry, "", true},
      {"undo sectors over the MBR", with([](mbr::ChainFile& c) {
         c.Kind = mbr::ChainKind::UndoSectors;
         c.Records[0].Table = 0;
       }),
       noExtended, drive.Geometry, "its sector 0 is the MBR, which the image holds", true},
      {"undo sectors of another disk", with([](mbr::ChainFile& c) {
         c.Kind = mbr::ChainKind::UndoSectors;
         c.DiskSignature = 2;
       }),
       noExtended, drive.Geometry, "it belongs to another disk (disk signature 00000002, the saved MBR's is C0FFEE00)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos::DriveGeometry d = drive;
    d.Geometry = c.geometry;
    d.Extensions = c.extensions;
    d.DiskSectors = c.diskSectors;
    EXPECT_EQ(dos::ChainRefusal(c.chain, c.image, d),
              c.refusal.empty() ? std::nullopt : std::optional(c.refusal));
  }
}

TEST(ChainPlan, WhatASectorAnEbrWouldReplaceHolds) {
  SectorBuffer zeros{}, ebr{}, fat{}, oddEbr{};
  PutEntry(ebr, 1, 0x83, 2048, 2048);
  fat[0] = 0xEB;  // a boot sector: a jump, then code, and the same signature
  fat[510] = 0x55;
  fat[511] = 0xAA;
  oddEbr = ebr;
  PutEntry(oddEbr, 3, 0x83, 1, 1);  // an EBR has no third entry
  EXPECT_EQ(dos::ClassifyPresent(zeros), dos::PresentContent::Zeros);
  EXPECT_EQ(dos::ClassifyPresent(ebr), dos::PresentContent::Ebr);
  EXPECT_EQ(dos::ClassifyPresent(fat), dos::PresentContent::Data);
  EXPECT_EQ(dos::ClassifyPresent(oddEbr), dos::PresentContent::Data);
}

}  // namespace
