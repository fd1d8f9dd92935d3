// The boot repair file: what it encodes decodes to the same records, and any
// damage to it (a flipped byte, a cut, a count, a kind, the zeros) makes it
// no boot repair file at all.
#include <gtest/gtest.h>

#include "mbr/bootrepairfile.h"

namespace mbr {
namespace {

BootRepairFile TwoVolumes() {
  BootRepairFile file;
  BootRepair ntfs{2048, 104447, 2048, RepairedVolume::Ntfs, {}};
  ntfs.Sector[3] = 'N';
  ntfs.Sector[510] = 0x55;
  BootRepair exfat{uint64_t{1} << 33, (uint64_t{1} << 33) + 12, uint64_t{1} << 33, RepairedVolume::Exfat, {}};
  exfat.Sector.fill(0xA5);
  file.Records = {ntfs, exfat};
  return file;
}

TEST(BootRepairFile, RoundTripsAndRefusesEveryDamage) {
  const BootRepairFile file = TwoVolumes();
  const std::vector<uint8_t> bytes = EncodeBootRepairFile(file);
  ASSERT_EQ(bytes.size(), kBootRepairHeaderSize + 2 * kBootRepairRecordSize);
  const auto decoded = DecodeBootRepairFile(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Records, file.Records);
  EXPECT_EQ(decoded->ImageFingerprint, (std::array<uint8_t, 32>{}));
  EXPECT_TRUE(DecodeBootRepairFile(EncodeBootRepairFile(BootRepairFile{})));  // no records

  struct Case {
    const char* what;
    std::size_t at;  // the byte changed (or the size cut to)
    bool cut;
  };
  const Case cases[] = {
      {"the mark", 0, false},          {"the version", 8, false},
      {"the count", 12, false},        {"the checksum", 16, false},
      {"the zeros after it", 20, false}, {"the fingerprint", 40, false},
      {"a target", 64, false},         {"a kind", 64 + 24, false},
      {"a record's zeros", 64 + 25, false}, {"a sector byte", 64 + 32 + 100, false},
      {"the last byte", bytes.size() - 1, false}, {"a record cut short", bytes.size() - 1, true},
      {"a header only", kBootRepairHeaderSize, true}, {"less than a header", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = bytes;
    if (c.cut) {
      damaged.resize(c.at);
    } else {
      damaged[c.at] ^= 0x04;
    }
    EXPECT_FALSE(DecodeBootRepairFile(damaged));
  }
}

TEST(BootRepairFile, NamedBesideTheImageAsTheChainFileIs) {
  const std::pair<const char*, const char*> cases[] = {
      {"SCAN.MBR", "SCAN.BSR"}, {"scan.mbr", "scan.bsr"}, {"dir.x/DISK1", "dir.x/DISK1.BSR"},
      {"DISK1.BAK", "DISK1.BAK.BSR"}};
  for (const auto& [image, name] : cases) EXPECT_EQ(BootRepairFileName(image), name) << image;
}

}  // namespace
}  // namespace mbr
