// The chain of EBRs walked over an in-memory disk, and the chain file that
// keeps it beside an image.
#include <gtest/gtest.h>

#include <map>

#include "mbr/ebrchain.h"
#include "mbr/ebrchainfile.h"

namespace mbr {
namespace {

// A disk of sparse sectors: absent ones read as zeros, listed ones fail.
struct ChainDisk {
  // Keyed by absolute sector number, so a test writes down only the sectors it cares about.
  std::map<uint64_t, SectorBytes> sectors;
  std::vector<uint64_t> failing;
  // Counts failed reads too, so a test can tell how far a walk really went.
  uint64_t reads = 0;
  // The reader holds a pointer to this disk and looks sectors up at the time of the call, so the
  // disk must outlive it.
  ChainSectorReader Reader() {
    return [this](uint64_t lba, SectorBytes& s) {
      ++reads;
      // Checked before the map, so a listed sector fails even if it holds an EBR; the caller's
      // buffer is then left as it was.
      if (std::find(failing.begin(), failing.end(), lba) != failing.end()) return false;
      auto it = sectors.find(lba);
      s = it == sectors.end() ? SectorBytes{} : it->second;
      return true;
    };
  }
  // An EBR at `at` with a logical partition `offset` sectors on of `size` and a link to `next`.
  void Ebr(uint64_t at, uint32_t offset, uint32_t size, uint8_t type, uint64_t extStart, uint64_t next) {
    SectorBytes s{};
    PartitionEntry logical;
    logical.PartType = type;
    // The two entries count from different bases: the logical partition from its own EBR, the link
    // from the start of the extended partition. With an EBR at 18192, an offset of 2048 means
    // sector 20240, while a link to 30000 is stored as 20000.
    logical.StartLba = offset;
    logical.SectorCount = size;
    const EntryBytes b1 = logical.ToBytes();
    std::copy(b1.begin(), b1.end(), s.begin() + TableEntryOffset(1));
    // Without a link the second entry stays all zero, which ends the chain.
    if (next) {
      PartitionEntry link;
      link.PartType = 0x05;
      link.StartLba = static_cast<uint32_t>(next - extStart);
      link.SectorCount = 1;
      const EntryBytes b2 = link.ToBytes();
      std::copy(b2.begin(), b2.end(), s.begin() + TableEntryOffset(2));
    }
    SetBootSignature(s);
    sectors[at] = s;
  }
};

// Start of the extended partition, far enough from 0 that a link taken as an absolute sector would
// lead elsewhere.
constexpr uint64_t kExt = 10000;

TEST(EbrChain, WalksEveryLinkAndNumbersTheLogicalPartitions) {
  ChainDisk disk;
  disk.Ebr(kExt, 2048, 4096, 0x83, kExt, kExt + 8192);
  disk.Ebr(kExt + 8192, 2048, 1000, 0x82, kExt, kExt + 20000);
  disk.Ebr(kExt + 20000, 63, 500, 0x07, kExt, 0);
  const WalkedChain chain = WalkEbrChain(disk.Reader(), kExt, 40000);
  EXPECT_EQ(chain.Stop, ChainStop::End);
  ASSERT_EQ(chain.Links.size(), 3u);
  const std::vector<LogicalPartition> want = {
      {5, kExt, kExt + 2048, 4096, 0x83},
      {6, kExt + 8192, kExt + 8192 + 2048, 1000, 0x82},
      {7, kExt + 20000, kExt + 20063, 500, 0x07},
  };
  EXPECT_EQ(chain.Logical, want);
}

TEST(EbrChain, AnEmptyFirstEntryKeepsTheChainGoing) {
  // What partitioning tools leave when the first logical partition is deleted.
  ChainDisk disk;
  // Type 0 and no sectors, but the second entry still links to sector 14096.
  disk.Ebr(kExt, 0, 0, 0x00, kExt, kExt + 4096);
  disk.Ebr(kExt + 4096, 2048, 100, 0x83, kExt, 0);
  const WalkedChain chain = WalkEbrChain(disk.Reader(), kExt, 40000);
  ASSERT_EQ(chain.Logical.size(), 1u);
  // Numbers count partitions, not EBRs: the empty first EBR uses none up.
  EXPECT_EQ(chain.Logical[0].Number, 5);
  EXPECT_EQ(chain.Logical[0].Start, kExt + 4096 + 2048);
}

TEST(EbrChain, EndsWhereTheChainCannotBeTrusted) {
  struct Case {
    const char* what;
    uint64_t secondLink;  // where the second EBR links to (0: no second EBR, a hole)
    bool failRead;
    ChainStop stop;
    uint64_t stopAt;
    // EBRs kept before the stop: 2 where the second one was read and only its link is bad, 1 where
    // the second one itself is missing or unreadable.
    std::size_t links;
  };
  const Case cases[] = {
      {"a link back to an EBR already walked", kExt + 4096, false, ChainStop::Loop, kExt + 4096, 2},
      {"a link out of the extended partition", kExt + 50000, false, ChainStop::LeavesExtended, kExt + 50000, 2},
      {"no EBR where the link points", 0, false, ChainStop::NoSignature, kExt + 4096, 1},
      {"an unreadable EBR", kExt + 8192, true, ChainStop::ReadFailed, kExt + 4096, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainDisk disk;
    disk.Ebr(kExt, 2048, 100, 0x83, kExt, kExt + 4096);
    // In the first case this EBR links to itself, the shortest possible loop. In the last it is
    // intact, so only the failing read can stop the walk.
    if (c.secondLink) disk.Ebr(kExt + 4096, 2048, 100, 0x83, kExt, c.secondLink);
    if (c.failRead) disk.failing.push_back(kExt + 4096);
    const WalkedChain chain = WalkEbrChain(disk.Reader(), kExt, 40000);
    EXPECT_EQ(chain.Stop, c.stop);
    EXPECT_EQ(chain.StopAt, c.stopAt);
    EXPECT_EQ(chain.Links.size(), c.links);
  }
}

TEST(EbrChain, AChainLongerThanTheLimitEndsThere) {
  ChainDisk disk;
  // Writes one EBR more than the limit, so the walk meets a good link there and not a hole. They
  // lie two sectors apart with a one-sector partition between: EBRs at 10000 and 10002, a
  // partition at 10001.
  for (uint64_t i = 0; i <= kMaxChainLinks; ++i) disk.Ebr(kExt + i * 2, 1, 1, 0x83, kExt, kExt + (i + 1) * 2);
  const WalkedChain chain = WalkEbrChain(disk.Reader(), kExt, 1u << 30);
  EXPECT_EQ(chain.Stop, ChainStop::TooLong);
  EXPECT_EQ(chain.Links.size(), kMaxChainLinks);
  // The EBR beyond the limit is not even read.
  EXPECT_EQ(disk.reads, kMaxChainLinks);
}

ChainFile SampleChain() {
  ChainDisk disk;
  disk.Ebr(kExt, 2048, 4096, 0x83, kExt, kExt + 8192);
  disk.Ebr(kExt + 8192, 2048, 1000, 0x82, kExt, 0);
  ChainFile chain;
  chain.DiskSignature = 0x12345678;
  chain.ExtendedStart = kExt;
  chain.Records = WalkEbrChain(disk.Reader(), kExt, 40000).Links;
  return chain;
}

TEST(ChainFile, RoundTripsAndKeepsItsLayout) {
  const ChainFile chain = SampleChain();
  const std::vector<uint8_t> bytes = EncodeChainFile(chain);
  ASSERT_EQ(bytes.size(), kChainHeaderSize + 2 * kChainRecordSize);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MBRCHAIN");
  EXPECT_EQ(GetLe32(&bytes[12]), 0x12345678u);
  EXPECT_EQ(GetLe32(&bytes[16]), kExt);
  EXPECT_EQ(GetLe32(&bytes[32]), kExt);                     // the first record's address
  // Records follow the header at byte 32 and are 520 bytes apart, so the second begins at byte
  // 552.
  EXPECT_EQ(GetLe32(&bytes[32 + 520]), kExt + 8192);        // the second's
  const auto back = DecodeChainFile(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->DiskSignature, chain.DiskSignature);
  EXPECT_EQ(back->ExtendedStart, chain.ExtendedStart);
  ASSERT_EQ(back->Records.size(), 2u);
  EXPECT_EQ(back->Records[1].Sector, chain.Records[1].Sector);
  EXPECT_EQ(LogicalPartitions(*back).size(), 2u);
}

TEST(ChainFile, RefusesWhatIsNotAChainFile) {
  const std::vector<uint8_t> good = EncodeChainFile(SampleChain());
  struct Case {
    const char* what;
    std::size_t at;  // byte changed (or size cut when `cut`)
    bool cut;
  };
  // Flipping the lowest bit turns the count of 2 into 3, one more than the records that follow.
  // The last two cases cut the file, to one byte short and to inside the 32-byte header.
  const Case cases[] = {{"another mark", 0, false}, {"another version", 8, false}, {"a count too large", 24, false},
                        {"a reserved field set", 28, false}, {"a short record", good.size() - 1, true},
                        {"only part of the header", 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    if (c.cut) bad.resize(c.at);
    else bad[c.at] ^= 0x01;
    EXPECT_FALSE(DecodeChainFile(bad));
  }
  EXPECT_FALSE(DecodeChainFile(std::vector<uint8_t>(520, 0)));  // an MBR image is no chain file
}

// A chain stays version 1 (readable by every earlier reader); an undo file's
// sectors are version 2 with their kind, and no other kind is read.
TEST(ChainFile, KeepsTheKindOfAnUndoFileInVersionTwo) {
  ChainFile undo = SampleChain();
  undo.Kind = ChainKind::UndoSectors;
  const std::vector<uint8_t> bytes = EncodeChainFile(undo);
  EXPECT_EQ(GetLe32(&bytes[8]), 2u);
  EXPECT_EQ(GetLe32(&bytes[28]), 1u);
  const auto back = DecodeChainFile(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Kind, ChainKind::UndoSectors);
  EXPECT_EQ(back->Records.size(), undo.Records.size());

  const std::vector<uint8_t> chain = EncodeChainFile(SampleChain());
  EXPECT_EQ(GetLe32(&chain[8]), 1u);
  EXPECT_EQ(DecodeChainFile(chain)->Kind, ChainKind::Chain);
  std::vector<uint8_t> otherKind = bytes;
  PutLe32(&otherKind[28], 2);
  EXPECT_FALSE(DecodeChainFile(otherKind));
  // A chain was never written as version 2: such a file is none.
  PutLe32(&otherKind[28], 0);
  EXPECT_FALSE(DecodeChainFile(otherKind));
  std::vector<uint8_t> newer = bytes;
  PutLe32(&newer[8], kChainFileVersion + 1);
  EXPECT_FALSE(DecodeChainFile(newer));
}

// Version 3 holds the fingerprint of its image after the header and a
// CRC-32 of every byte before it: one flipped bit anywhere, in a link field
// as well, and the file is refused as damaged.
TEST(ChainFile, VersionThreeBindsItsImageAndChecksEveryByte) {
  ChainFile chain = SampleChain();
  const std::vector<uint8_t> image(kImageSize, 0x5A);
  chain.Fingerprint = FingerprintOf(image);
  const std::vector<uint8_t> bytes = EncodeChainFile(chain);
  ASSERT_EQ(bytes.size(), kBoundChainHeaderSize + 2 * kChainRecordSize + 4);
  EXPECT_EQ(GetLe32(&bytes[8]), 3u);
  EXPECT_EQ(GetLe32(&bytes[28]), 0u);
  EXPECT_TRUE(std::equal(chain.Fingerprint->begin(), chain.Fingerprint->end(), bytes.begin() + 32));
  EXPECT_EQ(GetLe32(&bytes[64]), kExt);  // the first record's address
  const auto back = DecodeChainFile(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Fingerprint, chain.Fingerprint);
  EXPECT_EQ(EncodeChainFile(*back), bytes);
  for (const std::size_t at : {std::size_t{12}, std::size_t{40}, std::size_t{64 + 8 + 446 + 16 + 8}, bytes.size() - 1}) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> flipped = bytes;
    flipped[at] ^= 0x04;
    std::string why;
    EXPECT_FALSE(DecodeChainFile(flipped, &why));
    EXPECT_EQ(why, "its checksum does not match: the file is damaged");
  }
  std::string why;
  std::vector<uint8_t> newer = bytes;
  PutLe32(&newer[8], 4);
  EXPECT_FALSE(DecodeChainFile(newer, &why));
  EXPECT_EQ(why, "it is a chain file of a version this program does not know");
  // The sectors of an undo file keep their kind in version 3.
  chain.Kind = ChainKind::UndoSectors;
  EXPECT_EQ(DecodeChainFile(EncodeChainFile(chain))->Kind, ChainKind::UndoSectors);
}

TEST(ChainFile, BelongsOnlyToTheSectorItWasSavedWith) {
  const ChainFile chain = SampleChain();
  SectorBytes mbr{};
  PutLe32(&mbr[440], 0x12345678);
  PartitionEntry ext;
  ext.PartType = 0x0F;
  ext.StartLba = kExt;
  ext.SectorCount = 40000;
  const EntryBytes b = ext.ToBytes();
  // The extended entry stands in slot 2, so it has to be searched for. The sector has no 0x55
  // 0xAA, and the match does not depend on it.
  std::copy(b.begin(), b.end(), mbr.begin() + TableEntryOffset(2));
  EXPECT_TRUE(ChainBelongsTo(chain, mbr));
  SectorBytes otherDisk = mbr;
  PutLe32(&otherDisk[440], 0x9ABCDEF0);
  EXPECT_FALSE(ChainBelongsTo(chain, otherDisk));
  SectorBytes movedExtended = mbr;
  // Byte 8 of an entry begins its first sector; moving it by one is enough to break the match.
  PutLe32(&movedExtended[TableEntryOffset(2) + 8], kExt + 1);
  EXPECT_FALSE(ChainBelongsTo(chain, movedExtended));
  SectorBytes noExtended = mbr;
  // Byte 4 is the type: signature and start still match, but the entry is no longer an extended
  // one.
  noExtended[TableEntryOffset(2) + 4] = 0x83;
  EXPECT_FALSE(ChainBelongsTo(chain, noExtended));
}

TEST(ChainFile, NameBesideTheImage) {
  // An extension of MBR in any case is replaced, and any other is kept with the new one added. The
  // added letters are small only if the old extension is all small, so a.Mbr gives a.EBR. A dot in
  // a directory name or at the start of the file name begins no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"DISK0.MBR", "DISK0.EBR"}, {"/tmp/b/disk0.mbr", "/tmp/b/disk0.ebr"}, {"SAVE", "SAVE.EBR"},
      {"/tmp/x.d/SAVE", "/tmp/x.d/SAVE.EBR"}, {"Save.mbr", "Save.ebr"}, {".hidden", ".hidden.EBR"},
      // Images with other extensions keep chain files of their own.
      {"DISK1.UND", "DISK1.UND.EBR"}, {"disk1.bak", "disk1.bak.ebr"}, {"X.EBR", "X.EBR.EBR"}, {"a.Mbr", "a.EBR"},
  };
  for (const auto& [image, chain] : cases) EXPECT_EQ(ChainFileName(image), chain) << image;
}

}  // namespace
}  // namespace mbr
