// The disk-table BIOS over a scratch image file of fuzzed size and settings,
// driven by a fuzzed sequence of the six services. Every answer is checked
// against the image file itself: a read returns the file's bytes at the
// address, a CHS address reaches the sector of the formula or fails, a write
// changes exactly its sector and only where writes are allowed. Only the
// scratch image of this process is ever opened.
// Input layout:
//   byte 0     bit 0: noext; 1: readonly; 2: failwrite; 3: failparams;
//              4: forced geometry (bytes 4, 5); 5: a bad sector (bytes 6-9)
//   bytes 1-3  the image's size in sectors - 1 (little-endian, 24 bits)
//   byte 4, 5  heads (1-255) and sectors per track (1-63) when forced
//   bytes 6-9  the bad sector's LBA (modulo the size)
//   then       calls of 8 bytes: service (0-5), drive (even: 0x80, odd: 0x81),
//              then cylinder (2 bytes), head, sector, and a fill byte for writes;
//              the LBA read takes bytes 2-5
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bios/disktable.h"
#include "bios/emulatedgeometry.h"
#include "bios/geometry.h"
#include "testkit/fuzzcheck.h"
#include "testkit/testkit.h"

namespace {

dos::SectorBuffer FileSector(int fd, uint64_t lba) {
  dos::SectorBuffer b{};
  const ssize_t n = ::pread(fd, b.data(), b.size(), static_cast<off_t>(lba * dos::kSectorBytes));
  CHECK(n == static_cast<ssize_t>(b.size()));
  return b;
}

// LBA = (c x heads + h) x sectors + (s - 1), with the 10 cylinder bits the
// registers carry; nullopt outside the geometry or past the end.
std::optional<uint64_t> Expected(const mbr::DiskGeometry& g, uint64_t sectors, uint16_t c, uint8_t h, uint8_t s) {
  if (s < 1 || s > g.SectorsPerTrack || h >= g.Heads) return std::nullopt;
  const uint64_t lba = ((c & 0x3FFu) * uint64_t{g.Heads} + h) * g.SectorsPerTrack + s - 1;
  if (lba >= sectors) return std::nullopt;
  return lba;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  static const testkit::ScratchFolder scratch("diskimage-fuzz");
  const std::string path = (scratch / "disk.img").string();

  const uint8_t flags = data[0];
  const uint64_t sectors = 1 + (data[1] | (data[2] << 8) | (uint64_t{data[3]} << 16));
  dos::DiskEntry entry;
  entry.Path = path;
  entry.NoExtensions = flags & 1;
  entry.ReadOnly = flags & 2;
  entry.FailWrite = flags & 4;
  entry.FailParams = flags & 8;
  if (flags & 16) {
    entry.Forced.Heads = static_cast<uint16_t>(1 + data[4] % 255);
    entry.Forced.SectorsPerTrack = static_cast<uint16_t>(1 + data[5] % 63);
  }
  std::optional<uint64_t> bad;
  if (flags & 32) {
    bad = mbr::GetLe32(data + 6) % sectors;
    entry.BadSectors.insert(*bad);
  }

  // A sparse image: the first sector of every track holds its LBA, so that a
  // read of the wrong sector shows.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  CHECK(fd >= 0);
  CHECK(::ftruncate(fd, static_cast<off_t>(sectors * dos::kSectorBytes)) == 0);
  for (uint64_t lba = 0; lba < sectors; lba += 63 + lba % 7) {
    const uint64_t mark = lba + 1;
    CHECK(::pwrite(fd, &mark, sizeof mark, static_cast<off_t>(lba * dos::kSectorBytes)) == sizeof mark);
    if (lba > 4096) lba += sectors / 64;
  }

  const mbr::DiskGeometry logical = dos::LogicalGeometryForSize(sectors, entry.Forced);
  const bool extensions = !entry.NoExtensions;
  std::string diagnostics;
  {
    dos::DiskTableBios bios({entry}, [&](const std::string& line) { diagnostics += line; });
    for (std::size_t at = 10; at + 8 <= size; at += 8) {
      const uint8_t* call = data + at;
      const uint8_t drive = (call[1] & 1) ? 0x81 : 0x80;
      const bool present = drive == 0x80;
      const uint16_t c = static_cast<uint16_t>(call[2] | (call[3] << 8));
      const uint8_t h = call[4], s = call[5];
      dos::SectorBuffer buffer{};
      switch (call[0] % 6) {
        case 0:
          CHECK((bios.ExtensionsPresent() == 0xAA55) == extensions);
          break;
        case 1: {
          dos::ExtendedDriveParameters p;
          const bool ok = bios.ReadExtendedParameters(drive, p);
          CHECK(ok == (present && extensions && !entry.FailParams));
          if (ok) CHECK(p.TotalSectors == sectors && p.BytesPerSector == 512);
          break;
        }
        case 2: {
          dos::LegacyDriveParameters p;
          const bool ok = bios.ReadLegacyParameters(drive, p);
          CHECK(ok == (present && !entry.FailParams));
          if (ok) CHECK(p.DH + 1 == logical.Heads && (p.CL & 0x3F) == logical.SectorsPerTrack);
          break;
        }
        case 3: {
          const auto lba = Expected(logical, sectors, c, h, s);
          CHECK(dos::ChsRegistersToLba(logical, sectors, c, h, s) == lba);
          const bool ok = bios.ReadSectorChs(drive, c, h, s, buffer);
          CHECK(ok == (present && lba && lba != bad));
          if (ok) CHECK(buffer == FileSector(fd, *lba));
          break;
        }
        case 4: {
          const auto lba = Expected(logical, sectors, c, h, s);
          buffer.fill(call[6]);
          buffer[0] = call[7];
          const dos::SectorBuffer old = lba ? FileSector(fd, *lba) : dos::SectorBuffer{};
          const bool ok = bios.WriteSectorChs(drive, c, h, s, buffer);
          CHECK(ok == (present && lba && !entry.ReadOnly && !entry.FailWrite));
          if (lba) CHECK(FileSector(fd, *lba) == (ok ? buffer : old));
          break;
        }
        case 5: {
          const uint32_t lba = mbr::GetLe32(call + 2) % static_cast<uint32_t>(sectors + 2);
          const bool ok = bios.ReadSectorLba(drive, lba, buffer);
          CHECK(ok == (present && extensions && lba < sectors && lba != bad));
          if (ok) CHECK(buffer == FileSector(fd, lba));
          // The tools' own conversion agrees with the BIOS's for every LBA it can express.
          if (const auto chs = dos::LbaToChs(logical, lba))
            CHECK(dos::ChsToLba(logical, chs->Cylinder, chs->Head, chs->Sector) == lba);
          break;
        }
      }
    }
  }
  ::close(fd);
  return 0;
}
