// The document without a window: load and save with and without the chain
// file beside the image, the edits of entries and logical partitions, undo
// and redo, the findings, the map and the sfdisk scripts. The fixture is the
// table sfdisk lays down on a disk aligned to 1 MiB: one primary partition,
// an extended one with two logical partitions, room after them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "editor/editordocument.h"
#include "mbr/partitiontypes.h"
#include "support/filestream.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kExtended = 411648, kExtendedSectors = 1000000;

// An entry with the CHS bytes of its sectors on 255 x 63 (all below
// cylinder 1023 here), its LBA fields counted from base.
mbr::EntryBytes Lba(uint8_t type, uint64_t start, uint32_t count, uint8_t boot = 0, uint64_t base = 0) {
  mbr::EntryBytes b{};
  auto chs = [&b](std::size_t at, uint64_t lba) {
    const uint64_t c = lba / (255 * 63), h = lba / 63 % 255, sector = lba % 63 + 1;
    b[at] = static_cast<uint8_t>(h);
    b[at + 1] = static_cast<uint8_t>(sector | ((c >> 2) & 0xC0));
    b[at + 2] = static_cast<uint8_t>(c);
  };
  b[0] = boot;
  b[4] = type;
  chs(1, start);
  chs(5, start + count - 1);
  mbr::PutLe32(&b[8], static_cast<uint32_t>(start - base));
  mbr::PutLe32(&b[12], count);
  return b;
}

void Put(mbr::SectorBytes& sector, int number, const mbr::EntryBytes& entry) {
  std::copy(entry.begin(), entry.end(), sector.begin() + static_cast<std::ptrdiff_t>(mbr::TableEntryOffset(number)));
}

// An EBR as sfdisk writes it: its partition relative to itself, the link
// relative to the extended partition's start.
mbr::ChainLink Ebr(uint64_t table, uint32_t start, uint32_t count, uint8_t type, uint64_t next = 0,
                   uint32_t nextSectors = 0) {
  mbr::ChainLink link;
  link.Table = table;
  Put(link.Sector, 1, Lba(type, start, count, 0, table));
  if (next != 0) Put(link.Sector, 2, Lba(0x05, next, nextSectors, 0, kExtended));
  mbr::SetBootSignature(link.Sector);
  return link;
}

std::vector<uint8_t> ImageBytes() {
  std::array<uint8_t, mbr::kSectorSize> sector{};
  mbr::PutLe32(sector.data() + 440, 0x5eed1e55);
  Put(sector, 1, Lba(0x83, 2048, 409600, 0x80));
  Put(sector, 2, Lba(0x05, kExtended, kExtendedSectors));
  mbr::SetBootSignature(sector);
  const auto bytes = mbr::MbrImage::FromParts(mbr::DiskGeometry{130, 255, 63, 512}, sector).Bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

mbr::ChainFile ChainOf() {
  mbr::ChainFile chain;
  chain.DiskSignature = 0x5eed1e55;
  chain.ExtendedStart = kExtended;
  chain.Records = {Ebr(kExtended, 413696, 100352, 0x83, 514048, 2048 + 200704), Ebr(514048, 516096, 200704, 0x07)};
  return chain;
}

void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Read(const fs::path& p) {
  const std::string s = testkit::ReadAll(p);
  return std::vector<uint8_t>(s.begin(), s.end());
}

mbr::PartitionEntry EntryOf(const mbr::PartitionRow& row) { return mbr::PartitionEntry::FromBytes(row.Raw); }

class DocumentTest : public ::testing::Test {
 protected:
  // DISK0.MBR, with DISK0.EBR beside it unless withChain is false.
  void Load(bool withChain = true) {
    Write(dir_ / "DISK0.MBR", ImageBytes());
    if (withChain) Write(dir_ / "DISK0.EBR", mbr::EncodeChainFile(ChainOf()));
    ASSERT_TRUE(doc_.Load((dir_ / "DISK0.MBR").string()));
  }
  // "Update table" of row k with its numbers as they are, but these.
  EditOutcome Update(int k, int64_t type, int64_t start, int64_t count, bool active = false) {
    const auto x = SectorsToChs(start, count, doc_.PanelGeometryOf());
    return doc_.UpdateRow(k, RowEdit{active, *x, type, start, count});
  }

  testkit::ScratchFolder scratch_{"orvane-document"};
  fs::path dir_ = scratch_.Path();
  EditorDocument doc_;
};

TEST_F(DocumentTest, WithoutAChainFileTheImageAlone) {
  Load(false);
  EXPECT_EQ(doc_.RowCount(), 4);
  EXPECT_EQ(doc_.ChainRead().State, mbr::CompanionState::Absent);
  EXPECT_FALSE(doc_.Chain());
  EXPECT_FALSE(doc_.CanAddLogical());
  EXPECT_EQ(doc_.FileName(), (dir_ / "DISK0.MBR").string());
  doc_.SaveAs((dir_ / "OUT.MBR").string());
  EXPECT_EQ(Read(dir_ / "OUT.MBR"), ImageBytes());
  EXPECT_FALSE(fs::exists(dir_ / "OUT.EBR"));
  // A file shorter than an image changes nothing.
  Write(dir_ / "SHORT.MBR", std::vector<uint8_t>(519, 0));
  EXPECT_FALSE(doc_.Load((dir_ / "SHORT.MBR").string()));
  EXPECT_EQ(doc_.FileName(), (dir_ / "OUT.MBR").string());
  EXPECT_THROW(doc_.Load((dir_ / "MISSING.MBR").string()), EFileStreamError);
}

TEST_F(DocumentTest, TheChainBesideIsTakenOrItsReasonGiven) {
  Load();
  EXPECT_EQ(doc_.ChainRead().State, mbr::CompanionState::Taken);
  EXPECT_EQ(doc_.ChainRead().Path, (dir_ / "DISK0.EBR").string());
  ASSERT_EQ(doc_.RowCount(), 6);
  // Logical rows count their first sector from sector 0 of the disk.
  EXPECT_EQ(EntryOf(doc_.Row(5)).StartLba, 413696u);
  EXPECT_EQ(EntryOf(doc_.Row(6)).StartLba, 516096u);
  EXPECT_EQ(doc_.Row(6).PartType, 0x07);
  EXPECT_EQ(doc_.EbrOf(6), 514048u);
  EXPECT_TRUE(doc_.Findings().empty());

  mbr::ChainFile other = ChainOf();
  other.DiskSignature ^= 1;
  const struct {
    const char* what;
    std::function<void()> make;
    mbr::CompanionState state;
  } cases[] = {
      {"another disk's", [&] { Write(dir_ / "DISK0.EBR", mbr::EncodeChainFile(other)); }, mbr::CompanionState::OtherImage},
      {"no chain file", [&] { Write(dir_ / "DISK0.EBR", std::vector<uint8_t>(100, 'A')); }, mbr::CompanionState::Malformed},
      {"a folder", [&] { fs::remove(dir_ / "DISK0.EBR"); fs::create_directory(dir_ / "DISK0.EBR"); },
       mbr::CompanionState::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ASSERT_TRUE(doc_.Load((dir_ / "DISK0.MBR").string()));
    EXPECT_EQ(doc_.ChainRead().State, c.state);
    EXPECT_EQ(doc_.RowCount(), 4);
    EXPECT_FALSE(doc_.Chain());
  }
}

TEST_F(DocumentTest, SaveWritesBothFilesOrNeither) {
  Load();
  const std::vector<uint8_t> chain = Read(dir_ / "DISK0.EBR");
  doc_.SaveAs((dir_ / "OUT.MBR").string());
  EXPECT_EQ(Read(dir_ / "OUT.MBR"), ImageBytes());
  EXPECT_EQ(Read(dir_ / "OUT.EBR"), chain);  // unedited: byte for byte
  EXPECT_EQ(doc_.FileName(), (dir_ / "OUT.MBR").string());  // what Save writes from now on

  // The image cannot take the place of a folder: the chain file beside it is
  // left as it was, and so is a missing one.
  ASSERT_EQ(Update(6, 0x0B, 516096, 200704), EditOutcome::Done);
  fs::create_directory(dir_ / "FOLDER.MBR");
  fs::copy_file(dir_ / "OUT.EBR", dir_ / "FOLDER.EBR");
  EXPECT_THROW(doc_.SaveAs((dir_ / "FOLDER.MBR").string()), EFileStreamError);
  EXPECT_EQ(Read(dir_ / "FOLDER.EBR"), chain);
  // A file of the chain file's name that is none is never replaced.
  Write(dir_ / "OTHER.EBR", {1, 2, 3});
  EXPECT_THROW(doc_.SaveAs((dir_ / "OTHER.MBR").string()), EDocumentError);
  EXPECT_EQ(Read(dir_ / "OTHER.EBR"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(fs::exists(dir_ / "OTHER.MBR"));
  fs::create_directory(dir_ / "NEW.MBR");
  EXPECT_THROW(doc_.SaveAs((dir_ / "NEW.MBR").string()), EFileStreamError);
  EXPECT_FALSE(fs::exists(dir_ / "NEW.EBR"));
  EXPECT_TRUE(doc_.Modified());

  // An extended partition moved away from its chain: nothing is written.
  ASSERT_EQ(Update(2, 0x05, kExtended + 2048, kExtendedSectors - 2048), EditOutcome::Done);
  EXPECT_THROW(doc_.SaveAs((dir_ / "MOVED.MBR").string()), EDocumentError);
  EXPECT_FALSE(fs::exists(dir_ / "MOVED.MBR"));
  EXPECT_FALSE(fs::exists(dir_ / "MOVED.EBR"));
}

TEST_F(DocumentTest, LogicalPartitionsEditedAddedAndRemovedWithUndo) {
  Load();
  // Retyped: only the type byte of entry 1 of its EBR changes.
  ASSERT_EQ(Update(6, 0x83, 516096, 200704), EditOutcome::Done);
  mbr::ChainFile want = ChainOf();
  want.Records[1].Sector[mbr::TableEntryOffset(1) + 4] = 0x83;
  EXPECT_EQ(doc_.Chain()->Records[1].Sector, want.Records[1].Sector);
  EXPECT_TRUE(doc_.Modified());
  // One that would start at or before its EBR is refused.
  EXPECT_EQ(Update(6, 0x83, 514048, 200704), EditOutcome::BeforeItsEbr);
  EXPECT_EQ(EntryOf(doc_.Row(6)).StartLba, 516096u);

  // Added in the room after 6, 1 MiB after its EBR, to the extended end; 6 links to it.
  const std::optional<int> added = doc_.AddLogical();
  ASSERT_EQ(added, 7);
  EXPECT_EQ(doc_.EbrOf(7), 716800u);
  EXPECT_EQ(EntryOf(doc_.Row(7)).StartLba, 718848u);
  EXPECT_EQ(EntryOf(doc_.Row(7)).SectorCount, kExtended + kExtendedSectors - 718848);
  EXPECT_EQ(doc_.Row(7).PartType, 0x83);
  const auto link = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(doc_.Chain()->Records[1].Sector, 2));
  EXPECT_EQ(link.PartType, 0x05);
  EXPECT_EQ(link.StartLba, 716800u - kExtended);
  EXPECT_EQ(link.SectorCount, kExtended + kExtendedSectors - 716800);
  EXPECT_FALSE(doc_.CanAddLogical());  // the extended partition is full
  EXPECT_EQ(doc_.AddLogical(), std::nullopt);

  // Removing 5: the first EBR stays at the extended start and lists what was 6.
  doc_.RemoveLogical(5);
  ASSERT_EQ(doc_.RowCount(), 6);
  EXPECT_EQ(doc_.EbrOf(5), kExtended);
  EXPECT_EQ(EntryOf(doc_.Row(5)).StartLba, 516096u);
  EXPECT_EQ(doc_.Row(5).PartType, 0x83);
  const auto first = mbr::PartitionEntry::FromBytes(mbr::SectorEntry(doc_.Chain()->Records[0].Sector, 1));
  EXPECT_EQ(first.StartLba, 516096u - kExtended);
  EXPECT_EQ(mbr::LogicalPartitions(*doc_.Chain()).size(), 2u);
  EXPECT_TRUE(doc_.Findings().empty());

  // Undone step by step back to the file, redone to the end.
  for (int rows : {7, 6}) {
    ASSERT_TRUE(doc_.CanUndo());
    doc_.Undo();
    EXPECT_EQ(doc_.RowCount(), rows);
  }
  doc_.Undo();
  EXPECT_FALSE(doc_.Modified());
  EXPECT_EQ(mbr::EncodeChainFile(*doc_.Chain()), mbr::EncodeChainFile(ChainOf()));
  while (doc_.CanRedo()) doc_.Redo();
  EXPECT_EQ(doc_.RowCount(), 6);

  // The last one removed leaves the first EBR empty, the room free again.
  doc_.RemoveLogical(6);
  doc_.RemoveLogical(5);
  EXPECT_EQ(doc_.RowCount(), 4);
  ASSERT_EQ(doc_.Chain()->Records.size(), 1u);
  EXPECT_EQ(doc_.Chain()->Records[0].Table, kExtended);
  EXPECT_EQ(doc_.AddLogical(), 5);
  EXPECT_EQ(EntryOf(doc_.Row(5)).StartLba, kExtended + 2048);
  doc_.SaveAs((dir_ / "OUT.MBR").string());
  const auto saved = mbr::DecodeChainFile(Read(dir_ / "OUT.EBR"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(mbr::LogicalPartitions(*saved).size(), 1u);
  EXPECT_FALSE(doc_.Modified());
}

TEST_F(DocumentTest, EntriesKeepTheActiveRule) {
  Load();
  EXPECT_EQ(Update(3, 0x07, 1411648, 100000, true), EditOutcome::Done);
  EXPECT_TRUE(doc_.Row(3).Active);
  EXPECT_FALSE(doc_.Row(1).Active);
  EXPECT_EQ(doc_.Row(1).Raw[0], 0x00);
  EXPECT_EQ(Update(4, 0x0C, 1511648, 100000, true), EditOutcome::ActiveCleared);
  EXPECT_FALSE(doc_.Row(4).Active);
  EXPECT_TRUE(doc_.Row(3).Active);
  // A logical partition's flag is its own.
  EXPECT_EQ(Update(5, 0x83, 413696, 100352, true), EditOutcome::Done);
  EXPECT_TRUE(doc_.Row(5).Active && doc_.Row(3).Active);
}

TEST_F(DocumentTest, FindingsAndMapCoverTheLogicalPartitions) {
  Load();
  // 5 grown into 6.
  ASSERT_EQ(Update(5, 0x83, 413696, 200000), EditOutcome::Done);
  const auto& found = doc_.Findings();
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const mbr::Finding& f) {
    return f.Kind == mbr::FindingKind::Overlap && f.Entries == std::vector<int>{5, 6};
  }));
  EXPECT_TRUE(doc_.HasErrors());
  doc_.Undo();
  EXPECT_TRUE(doc_.Findings().empty());

  // The room inside the extended partition and the disk after it are two spans.
  const PartitionMapModel map = doc_.Map();
  ASSERT_EQ(map.Logical.size(), 2u);
  ASSERT_GE(map.Free.size(), 2u);
  const MapSpan inside = map.Free[map.Free.size() - 2], after = map.Free.back();
  EXPECT_EQ(inside, (MapSpan{716800, kExtended + kExtendedSectors - 1, true}));
  EXPECT_EQ(after.First, kExtended + kExtendedSectors);
  EXPECT_FALSE(after.Inside);
}

TEST_F(DocumentTest, SfdiskScriptsHoldTheWholeTable) {
  Load();
  const std::string text = doc_.SfdiskScriptText();
  EXPECT_EQ(text,
            "label: dos\nlabel-id: 0x5eed1e55\nunit: sectors\n\n"
            "start=        2048, size=      409600, type=83, bootable\n"
            "start=      411648, size=     1000000, type=5\n"
            "start=      413696, size=      100352, type=83\n"
            "start=      516096, size=      200704, type=7\n");
  // Read back into the same table: no step, the chain byte for byte.
  EXPECT_TRUE(doc_.ImportSfdiskScript(text).Taken());
  EXPECT_FALSE(doc_.Modified());

  // Another script's logical partitions become the chain: the first EBR at
  // the extended start, the others 1 MiB before their partitions.
  const ImportOutcome three = doc_.ImportSfdiskScript(
      "label: dos\n"
      "start=2048, size=409600, type=83\n"
      "start=411648, size=1000000, type=f\n"
      "start=413696, size=100000, type=7\n"
      "start=600064, size=2048, type=82\n"
      "disk8 : start=800768, size=100000, type=b\n");
  ASSERT_TRUE(three.Taken());
  ASSERT_EQ(doc_.RowCount(), 7);
  EXPECT_EQ(doc_.EbrOf(5), kExtended);
  EXPECT_EQ(doc_.EbrOf(6), 600064u - 2048);
  EXPECT_EQ(doc_.EbrOf(7), 800768u - 2048);
  EXPECT_EQ(doc_.Row(7).PartType, 0x0B);
  EXPECT_TRUE(doc_.Findings().empty());
  EXPECT_TRUE(doc_.SfdiskScriptText().ends_with("start=      800768, size=      100000, type=b\n"));
  doc_.Undo();
  EXPECT_EQ(doc_.RowCount(), 6);

  // Without an extended partition, or without room for an EBR: nothing is taken.
  EXPECT_EQ(doc_.ImportSfdiskScript("label: dos\nstart=2048, size=10, type=83\nmbr5 : start=4096, size=10, type=83\n")
                .LogicalWithoutRoom,
            5);
  EXPECT_EQ(doc_.ImportSfdiskScript("label: dos\nstart=2048, size=1000000, type=5\nstart=2048, size=10, type=83\n")
                .LogicalWithoutRoom,
            5);
  EXPECT_TRUE(doc_.ImportSfdiskScript("label: gpt\n").Problem);
  EXPECT_EQ(doc_.RowCount(), 6);
  EXPECT_FALSE(doc_.Modified());
}

}  // namespace
