/*
 * Checks how drive geometry is derived, shown and used to address sectors. The first test computes
 * geometry and register values from a disk's size alone. The DetermineGeometry tests script a
 * TestDisk's answers, then look at the status, the geometry, the printed lines and the recorded
 * service calls. The resulting drive decides in ReadSector whether a sector is asked for by LBA or
 * by CHS. The last test exercises TestDisk itself, since the others rely on its addressing.
 */
#include "bios/geometry.h"

#include <gtest/gtest.h>

#include "bios/emulatedgeometry.h"
#include "testkit/testdisk.h"

namespace {

using dos::GeometryStatus;
using dos::TestDisk;
using Service = TestDisk::Service;

// Keeps the two outputs apart so a test can check each on its own. The writers hold `this`, so the
// object must stay alive and in place while they are in use.
struct Lines {
  std::vector<std::string> screen, block;
  dos::LineWriter Screen() {
    return [this](const std::string& l) { screen.push_back(l); };
  }
  dos::LineWriter Block() {
    return [this](const std::string& l) { block.push_back(l); };
  }
};

TEST(EmulatedBios, GeometryFromSize) {
  // Registers hold the cylinder count minus 2, with bits 8 and 9 moved to the top of CL. For
  // 4194304 sectors, 520 - 2 = 518 = 0x206: CH is 0x06 and CL is 0x80 | 63 = 0xBF. The 8 GiB disk
  // would have 1044 cylinders and is capped at 1024.
  const struct {
    uint64_t sectors;
    dos::ForcedGeometry forced;
    mbr::DiskGeometry logical;
    uint8_t ch, cl, dh;
  } cases[] = {
      {131072, {}, {130, 16, 63, 512}, 0x80, 0x3F, 0x0F},          // 64 MiB
      {4194304, {}, {520, 128, 63, 512}, 0x06, 0xBF, 0x7F},        // 2 GiB: r = 65
      {16777216, {}, {1024, 255, 63, 512}, 0xFE, 0xFF, 0xFE},      // 8 GiB
      {100, {}, {2, 16, 63, 512}, 0x00, 0x3F, 0x0F},               // tiny: at least 2 cylinders
      {131072, {255, 63}, {8, 255, 63, 512}, 0x06, 0x3F, 0xFE},    // heads=255,sectors=63
      {131072, {std::nullopt, 32}, {256, 16, 32, 512}, 0xFE, 0x20, 0x0F},  // only sectors=: heads derived
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sectors);
    const auto g = dos::LogicalGeometryForSize(c.sectors, c.forced);
    EXPECT_EQ(g, c.logical);
    const auto p = dos::LegacyParametersFor(g);
    EXPECT_EQ(p.CH, c.ch);
    EXPECT_EQ(p.CL, c.cl);
    EXPECT_EQ(p.DH, c.dh);
  }
  const auto ext = dos::ExtendedParametersForSize(131072);
  EXPECT_EQ(ext.Cylinders, 130u);
  EXPECT_EQ(ext.Heads, 16u);
  EXPECT_EQ(ext.TotalSectors, 131072u);
  // 2^36 sectors would give far more cylinders than that, so the count stops at 16383 while the
  // size is told by the total.
  EXPECT_EQ(dos::ExtendedParametersForSize(uint64_t{1} << 36).Cylinders, 16383u);
}

TEST(DetermineGeometry, WithExtensionsBothBlocks) {
  TestDisk disk(131072);
  Lines out;
  const auto r = dos::DetermineGeometry(0, disk, out.Screen(), out.Block());
  ASSERT_EQ(r.Status, GeometryStatus::Ok);
  EXPECT_TRUE(r.Drive.Extensions);
  EXPECT_EQ(r.Drive.Geometry, (mbr::DiskGeometry{130, 16, 63, 512}));
  EXPECT_EQ(out.screen, std::vector<std::string>{"Int 13 extensions found"});
  // The physical block comes from the extended parameters and is written before the logical one,
  // which rests on the legacy heads and sectors.
  EXPECT_EQ(out.block, (std::vector<std::string>{"Disk 0 - physical parameter:", "  Cylinders:    130",
                                                 "  Heads    :     16", "  Sectors  :     63",
                                                 "Disk 0 - logical parameter:", "  Cylinders:    130",
                                                 "  Heads    :     16", "  Sectors  :     63"}));
}

TEST(DetermineGeometry, CylinderRules) {
  // 255 x 63 with 16,450,560 sectors: 1024 cylinders from the total.
  TestDisk big(16450560);
  big.SetLegacyParameters({0xFE, 0xFF, 0xFE});
  Lines a;
  EXPECT_EQ(dos::DetermineGeometry(0, big, a.Screen(), a.Block()).Drive.Geometry,
            (mbr::DiskGeometry{1024, 255, 63, 512}));

  // Without extensions the cylinders come from 0x08: 0xFE + 0x300 + 1.
  TestDisk old(16450560);
  old.SetNoExtensions();
  old.SetLegacyParameters({0xFE, 0xFF, 0xFE});
  Lines b;
  const auto r = dos::DetermineGeometry(0, old, b.Screen(), b.Block());
  EXPECT_EQ(r.Drive.Geometry, (mbr::DiskGeometry{1023, 255, 63, 512}));
  EXPECT_EQ(b.screen, std::vector<std::string>{"Int 13 extensions not found"});
  ASSERT_EQ(b.block.size(), 4u);
  EXPECT_EQ(b.block[0], "Disk 0 - logical parameter:");
  // When extensions are missing, the extended parameters are not even asked for, which is also why
  // the physical block is absent.
  EXPECT_EQ(old.CountOf(Service::ExtendedParameters), 0);

  // Over 65,535 cylinders only the low 16 bits are kept.
  TestDisk huge(70000);
  huge.SetLegacyParameters({0, 0x01, 0});  // 1 head, 1 sector
  Lines c;
  // With 1 head and 1 sector per track, each sector is a cylinder: 70000 wraps to 4464.
  EXPECT_EQ(dos::DetermineGeometry(0, huge, c.Screen(), c.Block()).Drive.Geometry.Cylinders, 70000 - 65536);
  dos::WriteGeometryBlock(12, "logical", {65535, 1, 1, 512}, c.Block());
  // The block already holds lines from the call above, so the new four are counted from the end.
  EXPECT_EQ(c.block[c.block.size() - 4], "Disk 12 - logical parameter:");
  EXPECT_EQ(c.block[c.block.size() - 3], "  Cylinders:  65535");
}

TEST(DetermineGeometry, FailingServices) {
  TestDisk failExt(131072);
  failExt.FailExtendedParameters();
  Lines a;
  EXPECT_EQ(dos::DetermineGeometry(0, failExt, a.Screen(), a.Block()).Status, GeometryStatus::ParametersFailed);
  // A failed extended query ends the work; the legacy service is not used as a fallback.
  EXPECT_EQ(failExt.CountOf(Service::LegacyParameters), 0);
  EXPECT_TRUE(a.block.empty());

  TestDisk failLegacy(131072);
  failLegacy.FailLegacyParameters();
  Lines b;
  EXPECT_EQ(dos::DetermineGeometry(0, failLegacy, b.Screen(), b.Block()).Status, GeometryStatus::ParametersFailed);
  // The physical block is already written when the legacy query fails, and it stays in the output.
  EXPECT_EQ(b.block.size(), 4u);  // the physical block only

  // "/d:1" where only the first disk has extensions: 0x41 asks drive 0x80, 0x48 for 0x81 decides.
  TestDisk second(131072);
  second.SetDriveNumber(0x81);
  second.SetExtensionsAnswer(0xAA55);
  second.FailExtendedParameters();
  Lines c;
  EXPECT_EQ(dos::DetermineGeometry(1, second, c.Screen(), c.Block()).Status, GeometryStatus::ParametersFailed);
  EXPECT_EQ(c.screen, std::vector<std::string>{"Int 13 extensions found"});
  // The order of calls matters here: the presence check goes to the first drive whatever disk was
  // asked for, and the parameter query goes to the chosen one.
  EXPECT_EQ(second.Calls().front().drive, 0x80);
  EXPECT_EQ(second.Calls().back().drive, 0x81);

  // A disk index that is no disk: the parameter services fail.
  TestDisk only(131072);
  Lines d;
  EXPECT_EQ(dos::DetermineGeometry(3, only, d.Screen(), d.Block()).Status, GeometryStatus::ParametersFailed);
}

TEST(DetermineGeometry, ZeroSectorsPerTrackIsRefusedWithoutDividing) {
  for (const bool ext : {true, false}) {
    TestDisk disk(131072);
    if (!ext) disk.SetNoExtensions();
    // 0xC0 sets just the two cylinder bits of CL, so a division by heads x sectors would be a
    // division by zero.
    disk.SetLegacyParameters({0x80, 0xC0, 0x0F});  // CL bits 0-5 = 0 sectors
    Lines out;
    const auto r = dos::DetermineGeometry(0, disk, out.Screen(), out.Block());
    EXPECT_EQ(r.Status, GeometryStatus::ZeroGeometry);
    // With extensions, the four physical lines come out before the zero is noticed.
    EXPECT_EQ(out.block.size(), ext ? 4u : 0u);  // no logical block
  }
  // Physical zeros from 0x48 are only shown; the logical geometry decides.
  TestDisk disk(131072);
  dos::ExtendedDriveParameters p;
  // Cylinders, heads and sectors keep their defaults; the total is what the logical cylinder count
  // needs.
  p.TotalSectors = 131072;
  disk.SetExtendedParameters(p);
  Lines out;
  EXPECT_EQ(dos::DetermineGeometry(0, disk, out.Screen(), out.Block()).Status, GeometryStatus::Ok);
  // Zero heads or zero sectors give an empty result instead of a division.
  EXPECT_FALSE(dos::LbaToChs({10, 0, 63, 512}, 5).has_value());
  EXPECT_FALSE(dos::LbaToChs({10, 16, 0, 512}, 5).has_value());
}

TEST(Conversions, LbaAndChs) {
  const mbr::DiskGeometry g{1024, 255, 63, 512};
  const struct {
    // Sectors count from 1, heads and cylinders from 0. A track has 63 sectors, so LBA 62 is the
    // last of head 0 and 63 the first of head 1. A cylinder has 255 x 63 = 16065, so LBA 16065
    // opens cylinder 1.
    uint32_t lba, c, h, s;
  } cases[] = {{62, 0, 0, 63}, {63, 0, 1, 1}, {16064, 0, 254, 63}, {16065, 1, 0, 1}, {16450559, 1023, 254, 63}};
  for (const auto& c : cases) {
    const auto chs = dos::LbaToChs(g, c.lba);
    ASSERT_TRUE(chs);
    EXPECT_EQ(chs->Cylinder, c.c) << c.lba;
    EXPECT_EQ(chs->Head, c.h) << c.lba;
    EXPECT_EQ(chs->Sector, c.s) << c.lba;
    // The same row is converted back, so the two functions must be exact inverses here.
    EXPECT_EQ(dos::ChsToLba(g, c.c, c.h, c.s), c.lba);
  }
  EXPECT_EQ(dos::ChsToLba(g, 0, 1, 1), 63u);
  EXPECT_EQ(dos::DriveNumber(0), 0x80);
  EXPECT_EQ(dos::DriveNumber(1), 0x81);
  EXPECT_EQ(dos::DriveNumber(-129), 0xFF);  // low 8 bits of n + 128
}

TEST(ReadSector, ByLbaOrChsZeroFilled) {
  dos::SectorBuffer marked{};
  marked[0] = 0xAB;
  for (const bool ext : {true, false}) {
    SCOPED_TRACE(ext);
    TestDisk disk(131072);
    if (!ext) disk.SetNoExtensions();
    disk.SetSector(1000, marked);
    disk.FailRead(1001);
    Lines out;
    const auto drive = dos::DetermineGeometry(0, disk, out.Screen(), out.Block()).Drive;
    dos::SectorBuffer buf{};
    ASSERT_TRUE(dos::ReadSector(disk, drive, 1000, buf));
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(disk.Calls().back().service, ext ? Service::ReadLba : Service::ReadChs);
    // TestDisk records the LBA for CHS reads as well: 1000 = 15 x 63 + 55 is asked for as cylinder
    // 0, head 15, sector 56.
    EXPECT_EQ(disk.Calls().back().lba, 1000u);
    // The buffer still holds 0xAB from the good read, so a zero afterwards proves it was cleared.
    EXPECT_FALSE(dos::ReadSector(disk, drive, 1001, buf));
    EXPECT_EQ(buf[0], 0);  // zero-filled before the failing read
    // The mark is set again because the previous failure already zeroed the byte.
    buf[0] = 0xAB;
    EXPECT_FALSE(dos::ReadSector(disk, drive, 131072, buf));  // past the end
    EXPECT_EQ(buf[0], 0);
  }
}

TEST(TestDisk, ChsAddressingAndWrites) {
  TestDisk disk(131072);  // 130 x 16 x 63
  dos::SectorBuffer buf{};
  EXPECT_FALSE(disk.ReadSectorChs(0x80, 0, 0, 0, buf));   // sector 0
  EXPECT_FALSE(disk.ReadSectorChs(0x80, 0, 0, 64, buf));  // above the track
  EXPECT_FALSE(disk.ReadSectorChs(0x80, 0, 16, 1, buf));  // head beyond the heads
  EXPECT_FALSE(disk.ReadSectorChs(0x80, 131, 0, 1, buf));  // past the end
  // 1029 keeps its low 10 bits, which are 5, so the read succeeds at cylinder 5 and the recorded
  // LBA is 5040.
  EXPECT_TRUE(disk.ReadSectorChs(0x80, 1024 + 5, 0, 1, buf));  // only 10 cylinder bits reach the BIOS
  EXPECT_EQ(disk.Calls().back().lba, 5u * 16 * 63);
  buf[7] = 7;
  EXPECT_TRUE(dos::WriteMbr(disk, 0x80, buf));
  EXPECT_EQ(disk.Sector(0)[7], 7);
  // Reads do not count as writes, and the earlier refused calls leave no trace in this number.
  EXPECT_EQ(disk.WriteCount(), 1);
  disk.FailWrites();
  EXPECT_FALSE(dos::WriteMbr(disk, 0x80, buf));
}

}  // namespace
