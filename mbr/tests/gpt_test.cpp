// The GUID partition table's codec, its GPT file and its check, on disks
// partitioned by sgdisk and sfdisk --label gpt, patched where a fault is wanted.
#include <gtest/gtest.h>

#include <filesystem>

#include "mbr/ebrchainfile.h"
#include "mbr/gpt.h"
#include "mbr/gptcheck.h"
#include "mbr/gptfile.h"
#include "mbr/gpttypes.h"
#include "mbr/imagefingerprint.h"
#include "testkit/gptdisk.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using mbr::GptFindingKind;
using mbr::GptProblem;

constexpr uint64_t kMiB = 1024 * 1024;

// Each test gets a new fixture and so a new scratch folder and image, which is why the tests may
// overwrite the disk without putting it back at their end. The image has 64 MiB, that is 131072
// sectors of 512 bytes.
class GptDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies can rely
    // on a partitioned image.
    if (!testkit::HaveTools({"/usr/sbin/sgdisk"})) GTEST_SKIP() << "sgdisk is not installed";
    std::string error;
    // A start of 0 lets sgdisk choose the next free aligned sector, and an end of 0 takes the rest
    // of the disk. Partition 4 therefore reaches the last usable sector, and it is given no name.
    ASSERT_TRUE(testkit::MakeSgdiskDisk(image_, 64 * kMiB,
                                        {"-n1:0:+1M", "-t1:ef02", "-c1:bios", "-n2:0:+8M", "-t2:ef00", "-c2:EFI",
                                         "-n3:0:+20M", "-t3:8300", "-c3:Wurzel \xC3\xA4\xF0\x9F\x98\x80", "-n4:0:0",
                                         "-t4:8200"},
                                        &error))
        << error;
  }

  // Reads the image afresh on each call, so a patch has to be written to the file before its
  // findings can show. The kinds stay in the order CheckGpt returns them, and the comparisons in
  // the tests depend on that order.
  std::vector<GptFindingKind> Kinds() const {
    const mbr::GptReading gpt = testkit::ReadImageGpt(image_);
    const std::vector<uint8_t> sector0 = testkit::ReadSectors(image_, 0, 1);
    std::vector<GptFindingKind> kinds;
    for (const mbr::GptFinding& f :
         mbr::CheckGpt(gpt, std::span<const uint8_t, 512>(sector0.data(), 512), testkit::SectorsOf(image_)))
      kinds.push_back(f.Kind);
    return kinds;
  }

  // Must stay declared before image_, whose initializer uses it: members are initialized in the
  // order of their declaration.
  testkit::ScratchFolder scratch_{"gpt-test"};
  fs::path image_ = scratch_ / "disk.img";
};

TEST_F(GptDisk, ReadsBothCopiesAndThePartitionsAsSgdiskWroteThem) {
  const mbr::GptReading gpt = testkit::ReadImageGpt(image_);
  // The ASSERTs guard the dereferences of Primary and Backup below; an EXPECT would go on with an
  // empty optional.
  ASSERT_EQ(gpt.PrimaryProblem, GptProblem::None);
  ASSERT_EQ(gpt.BackupProblem, GptProblem::None);
  EXPECT_EQ(gpt.Backup->HeaderLba, 64 * kMiB / 512 - 1);
  // The array of 128 entries of 128 bytes takes 32 sectors and the header one more, so the
  // backup's array starts 33 sectors before the end, at 131039, with the header behind it at
  // 131071.
  EXPECT_EQ(gpt.Backup->EntriesLba, 64 * kMiB / 512 - 33);
  const std::vector<mbr::GptPartition> parts = mbr::GptPartitions(*gpt.Primary);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].FirstLba, 2048u);
  EXPECT_EQ(parts[0].LastLba, 4095u);
  EXPECT_STREQ(mbr::GptTypeName(parts[0].Type), "BIOS boot");
  EXPECT_STREQ(mbr::GptTypeName(parts[1].Type), "EFI System");
  EXPECT_EQ(parts[1].Name, "EFI");
  EXPECT_EQ(parts[2].Name, "Wurzel \xC3\xA4\xF0\x9F\x98\x80");  // a surrogate pair on the disk
  EXPECT_STREQ(mbr::GptTypeName(parts[3].Type), "Linux swap");
  // Sector 131038, the last one before the backup's array.
  EXPECT_EQ(parts[3].LastLba, 64 * kMiB / 512 - 34);
  EXPECT_EQ(mbr::GptPartitions(*gpt.Backup), parts);
  // the text of the GUID is sgdisk's
  const auto info = testkit::RunTool("sgdisk", {"-i3", image_.string()});
  EXPECT_NE(info.out.find(mbr::GuidText(parts[2].Unique)), std::string::npos) << info.out;
}

TEST_F(GptDisk, EachCopyMovedToTheOtherPlaceIsTheOtherCopyByteForByte) {
  const mbr::GptReading gpt = testkit::ReadImageGpt(image_);
  // The two headers differ in their own sector, the other's sector, the array's sector and the CRC
  // over these, so equality holds only if all of them are rewritten.
  EXPECT_EQ(mbr::MirroredGptCopy(*gpt.Primary, 512), *gpt.Backup);
  EXPECT_EQ(mbr::MirroredGptCopy(*gpt.Backup, 512), *gpt.Primary);
}

TEST_F(GptDisk, ADamagedCopyIsNamedAndTheOtherStaysIntact) {
  const uint64_t last = testkit::SectorsOf(image_) - 1;
  struct Case {
    uint64_t lba;
    std::size_t offset;
    bool backup;
    GptProblem problem;
    GptFindingKind kind;
  };
  // Offset 40 lies in the header's first usable sector and offset 60 in its disk GUID, both under
  // the header's CRC. Offset 130 of sector 2 is byte 2 of the second entry, and last - 32 is the
  // first sector of the backup's array, both under the array's CRC.
  const Case cases[] = {
      {1, 0, false, GptProblem::NoSignature, GptFindingKind::CopyMissing},  // the signature gone
      {1, 40, false, GptProblem::HeaderCrc, GptFindingKind::HeaderCrc},
      {2, 130, false, GptProblem::EntriesCrc, GptFindingKind::EntriesCrc},
      {last, 60, true, GptProblem::HeaderCrc, GptFindingKind::HeaderCrc},
      {last - 32, 10, true, GptProblem::EntriesCrc, GptFindingKind::EntriesCrc},
  };
  const std::vector<uint8_t> original = testkit::ReadSectors(image_, 0, testkit::SectorsOf(image_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lba);
    // Restores the whole disk first, so that each case has only its own damage and the other copy
    // is intact.
    testkit::WriteSectors(image_, 0, original);
    std::vector<uint8_t> sector = testkit::ReadSectors(image_, c.lba, 1);
    // Flipping a bit changes the byte whatever it held, which storing a fixed value would not
    // guarantee.
    sector[c.offset] ^= 0x40;
    testkit::WriteSectors(image_, c.lba, sector);
    const mbr::GptReading gpt = testkit::ReadImageGpt(image_);
    EXPECT_EQ(c.backup ? gpt.BackupProblem : gpt.PrimaryProblem, c.problem);
    EXPECT_EQ(c.backup ? gpt.PrimaryProblem : gpt.BackupProblem, GptProblem::None);
    ASSERT_NE(gpt.Intact(), nullptr);
    // The intact copy is told by where its header lies: sector 1 for the primary, the last sector
    // for the backup.
    EXPECT_EQ(gpt.Intact()->HeaderLba, c.backup ? 1u : last);
    // Exactly one finding: a damaged copy must not be reported as disagreeing with the intact one
    // as well.
    EXPECT_EQ(Kinds(), std::vector{c.kind});
  }
}

TEST_F(GptDisk, NoFindingsOnDisksOfSgdiskAndSfdisk) {
  EXPECT_EQ(Kinds(), std::vector<GptFindingKind>{});
  std::string error;
  ASSERT_TRUE(testkit::MakeSfdiskDisk(image_, 100 * kMiB,
                                      "size=10M, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name=EFI\n"
                                      "size=20M, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4\n"
                                      "type=E6D6D379-F507-44C2-A23C-238F2A3DF928\n",
                                      &error))
      << error;
  // image_ now holds sfdisk's disk, whose third partition has no size given and takes the rest.
  EXPECT_EQ(Kinds(), std::vector<GptFindingKind>{});
}

// The findings the codec's reading cannot show: an array patched and sealed again.
TEST_F(GptDisk, CraftedDisksShowEachFinding) {
  const std::vector<uint8_t> original = testkit::ReadSectors(image_, 0, testkit::SectorsOf(image_));
  // Starts from the original disk, then makes the same change in both copies and renews their
  // checksums. Without the resealing the reading would stop at a CRC problem, and with one copy
  // patched alone the copies would disagree, so the finding wanted would not stand by itself.
  const auto patchBoth = [&](const std::function<void(mbr::GptCopy&)>& patch) {
    testkit::WriteSectors(image_, 0, original);
    mbr::GptReading gpt = testkit::ReadImageGpt(image_);
    for (mbr::GptCopy* copy : {&*gpt.Primary, &*gpt.Backup}) {
      patch(*copy);
      testkit::ResealCopy(*copy);
      testkit::WriteCopy(image_, *copy);
    }
  };
  // partition 2 starts inside partition 1
  patchBoth([](mbr::GptCopy& c) { mbr::PutLe64(&c.Entries[128 + 32], 3000); });
  // Offset 128 + 32 is the first sector of entry 2. Partition 1 holds the sectors 2048 to 4095, so
  // a start at 3000 shares 3000 to 4095 with it.
  EXPECT_EQ(Kinds(), std::vector{GptFindingKind::Overlap});
  // partition 4 ends in the backup's array
  patchBoth([&](mbr::GptCopy& c) { mbr::PutLe64(&c.Entries[3 * 128 + 40], testkit::SectorsOf(image_) - 2); });
  // Offset 3 * 128 + 40 is the last sector of entry 4. It becomes 131070, the last sector of the
  // backup's array, while the usable area ends at 131038.
  EXPECT_EQ(Kinds(), std::vector{GptFindingKind::OutsideUsable});
  // the backup alone of another disk GUID
  testkit::WriteSectors(image_, 0, original);
  mbr::GptReading gpt = testkit::ReadImageGpt(image_);
  // Byte 56 is the first of the disk GUID. The entries are untouched, so only the header has to be
  // sealed again; left unsealed, it would be read as a HeaderCrc problem instead.
  gpt.Backup->Header[56] ^= 1;
  mbr::SealGptHeader(gpt.Backup->Header);
  testkit::WriteCopy(image_, *gpt.Backup);
  EXPECT_EQ(Kinds(), std::vector{GptFindingKind::CopiesDisagree});

  // no protective entry: the MBR's table emptied, its signature kept
  testkit::WriteSectors(image_, 0, original);
  std::vector<uint8_t> mbrSector(original.begin(), original.begin() + 512);
  // The four 16-byte entries take the bytes 446 to 509; the signature in 510 and 511 is outside
  // the range.
  std::fill(mbrSector.begin() + 446, mbrSector.begin() + 510, 0);
  testkit::WriteSectors(image_, 0, mbrSector);
  EXPECT_EQ(Kinds(), std::vector{GptFindingKind::NoProtectiveEntry});

  // a disk grown: the backup and the protective entry at the old end
  testkit::WriteSectors(image_, 0, original);
  fs::resize_file(image_, 80 * kMiB);
  // The disk now ends at sector 163839, but the backup's header is still at 131071. It is reported
  // as misplaced, not as missing.
  EXPECT_EQ(Kinds(), (std::vector{GptFindingKind::BackupNotAtEnd, GptFindingKind::ProtectiveNotCovering}));
}

TEST_F(GptDisk, AHybridMbrWhoseEntryMirrorsNoPartitionIsNamed) {
  const auto r = testkit::RunTool("sgdisk", {"-h", "3", image_.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The hybrid table as sgdisk writes it gives no finding, so the one below comes from the patched
  // size alone.
  EXPECT_EQ(Kinds(), std::vector<GptFindingKind>{});
  std::vector<uint8_t> mbrSector = testkit::ReadSectors(image_, 0, 1);
  // The slot is searched for by its type byte, so the test does not depend on where sgdisk puts
  // the entry; 0 means none was found.
  int hybrid = 0;
  for (int i = 1; i <= 4; ++i)
    if (mbrSector[446 + 16 * (i - 1) + 4] == 0x83) hybrid = i;
  ASSERT_NE(hybrid, 0) << "sgdisk -h made no entry of type $83";
  // Offset 12 of an MBR entry is its sector count. Partition 3 has 20 MiB, or 40960 sectors, so
  // 1000 no longer matches, while the start still does.
  mbr::PutLe32(&mbrSector[446 + 16 * (hybrid - 1) + 12], 1000);  // its size no longer the GPT partition's
  testkit::WriteSectors(image_, 0, mbrSector);
  EXPECT_EQ(Kinds(), std::vector{GptFindingKind::HybridMismatch});
}

TEST_F(GptDisk, TheGptFileHoldsWhatWasReadAndRefusesAnyChangedByte) {
  const mbr::GptReading gpt = testkit::ReadImageGpt(image_);
  mbr::GptFile file;
  file.DiskSectors = testkit::SectorsOf(image_);
  // The digest is only carried through the file here, so the content behind it does not matter.
  file.Fingerprint = mbr::FingerprintOf(std::vector<uint8_t>(520, 7));
  file.Primary = gpt.Primary;
  file.Backup = gpt.Backup;
  const std::vector<uint8_t> bytes = mbr::EncodeGptFile(file);
  EXPECT_EQ(mbr::DecodeGptFile(bytes), file);
  // Positions from the first byte to the last, so that a part of the file left out of the
  // decoder's checks would show up as an accepted change.
  for (const std::size_t at : {std::size_t{0}, std::size_t{12}, std::size_t{40}, std::size_t{70}, bytes.size() / 2,
                               bytes.size() - 1}) {
    std::vector<uint8_t> changed = bytes;
    changed[at] ^= 1;
    EXPECT_FALSE(mbr::DecodeGptFile(changed)) << "byte " << at;
  }
  // A file one byte short is refused too.
  EXPECT_FALSE(mbr::DecodeGptFile(std::span(bytes).first(bytes.size() - 1)));
  file.Primary.reset();  // the backup alone
  // A missing copy must come back as missing, not as an empty one, for the two files to compare
  // equal.
  EXPECT_EQ(mbr::DecodeGptFile(mbr::EncodeGptFile(file)), file);
}

TEST(Gpt, FingerprintIsSha256) {
  const std::string abc = "abc";
  const mbr::ImageFingerprint digest = mbr::FingerprintOf(std::span(reinterpret_cast<const uint8_t*>(abc.data()), 3));
  std::string hex;
  // The high half of each byte comes first, as in the usual notation of a digest. The expected
  // text is the well-known SHA-256 of "abc".
  for (const uint8_t b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Gpt, NamesOfFilesAndTexts) {
  // An MBR extension is replaced in the letter case it has, any other is kept and .GPT added
  // behind it. The dot in "dir.x" shows that the folder's name is not touched.
  EXPECT_EQ(mbr::GptFileName("DISK0.MBR"), "DISK0.GPT");
  EXPECT_EQ(mbr::GptFileName("dir.x/disk0.mbr"), "dir.x/disk0.gpt");
  EXPECT_EQ(mbr::GptFileName("DISK1.UND"), "DISK1.UND.GPT");
  EXPECT_EQ(mbr::GptFileName("save"), "save.GPT");
  EXPECT_EQ(mbr::ChainFileName("disk0.mbr"), "disk0.ebr");
  // Lower case is accepted on reading, while GuidText writes upper case. The first field C12A7328
  // is stored as 28 73 2A C1.
  const mbr::Guid efi = *mbr::ParseGuid("c12a7328-f81f-11d2-ba4b-00a0c93ec93b");
  EXPECT_EQ(efi[0], 0x28);  // the first field little-endian
  EXPECT_EQ(mbr::GuidText(efi), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  // One digit short, and below it a wrong separator in a text of the right length.
  EXPECT_FALSE(mbr::ParseGuid("C12A7328-F81F-11D2-BA4B-00A0C93EC93"));
  EXPECT_FALSE(mbr::ParseGuid("C12A7328+F81F-11D2-BA4B-00A0C93EC93B"));
  const uint8_t lone[] = {'A', 0, 0x00, 0xD8, 'B', 0, 0, 0, 'C', 0};
  // The lone surrogate D800 becomes U+FFFD, and the text ends at the zero unit, so the C is
  // dropped. The literal is split because B would otherwise be read as a further hex digit of
  // \xBD.
  EXPECT_EQ(mbr::Utf16LeToUtf8(lone), "A\xEF\xBF\xBD" "B");
}

}  // namespace
