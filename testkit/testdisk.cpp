/*
 * Simulates one BIOS hard disk in memory. Sectors that were set or written live in a map keyed by
 * LBA, so a large disk costs only what it holds. Each disk service first checks the configured
 * faults and the drive number, then serves the request from that map or from the stored or derived
 * parameters. CHS calls are first turned into an LBA through the logical geometry, so both kinds
 * of access reach the same sectors. Every service reports its outcome through Log.
 */
#include "testkit/testdisk.h"

#include <algorithm>
#include <stdexcept>

namespace dos {

TestDisk::TestDisk(uint64_t sectors, const ForcedGeometry& forced)
    : sectors_(sectors), logical_(LogicalGeometryForSize(sectors, forced)) {}

// A stored sector wins over the repeated pattern, so a write replaces one repetition only;
// anything else reads as a default buffer.
SectorBuffer TestDisk::Sector(uint64_t lba) const {
  const auto it = data_.find(lba);
  if (it != data_.end()) return it->second;
  // With first 100 and stride 50, sectors 100, 150 and 200 match. The lower bound is tested first
  // because the unsigned subtraction would wrap below it.
  if (repeated_ && lba >= repeated_->first && (lba - repeated_->first) % repeated_->stride == 0)
    return repeated_->bytes;
  return SectorBuffer{};
}

void TestDisk::SetRepeatedSector(uint64_t first, uint64_t stride, const SectorBuffer& bytes) {
  // Sector() takes a remainder by the stride, so zero must never be stored.
  if (stride == 0) throw std::invalid_argument("test disk: a stride of 0 sectors");
  repeated_ = Repeated{first, stride, bytes};
}

void TestDisk::SetSector(uint64_t lba, const SectorBuffer& bytes) {
  if (lba >= sectors_) throw std::out_of_range("test disk sector");
  data_[lba] = bytes;
}

// Patches sector by sector, keeping the surrounding bytes; only the first sector uses offset,
// which must not exceed kSectorBytes. When the range runs past the disk's end, SetSector throws
// after the earlier sectors have been changed.
void TestDisk::SetBytes(uint64_t lba, std::size_t offset, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    SectorBuffer s = Sector(lba);
    const std::size_t n = std::min(bytes.size(), kSectorBytes - offset);
    std::copy_n(bytes.begin(), n, s.begin() + static_cast<std::ptrdiff_t>(offset));
    SetSector(lba, s);
    bytes = bytes.subspan(n);
    offset = 0;
    ++lba;
  }
}

// Sees only calls made while logging_ was on, whereas callCount_ counts them all.
int TestDisk::CountOf(Service s) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [s](const Call& c) { return c.service == s; }));
}

bool TestDisk::Log(Service s, uint8_t drive, uint64_t lba, bool ok) {
  ++callCount_;
  if (logging_) calls_.push_back(Call{s, drive, lba, ok});
  return ok;
}

// A forced BX value takes precedence over extensions_ and the drive number, but not over Gone().
uint16_t TestDisk::ExtensionsPresent() {
  // A failed check leaves BX as it was given (0x55AA).
  const uint16_t bx = Gone()                          ? 0x55AA
                      : extensionsBx_                 ? *extensionsBx_
                      : (extensions_ && drive_ == 0x80) ? 0xAA55
                                                      : 0x55AA;
  Log(Service::ExtensionsPresent, 0x80, 0, bx == 0xAA55);
  return bx;
}

bool TestDisk::ReadExtendedParameters(uint8_t drive, ExtendedDriveParameters& params) {
  if (Gone() || drive != drive_ || !extensions_ || failExtended_)
    return Log(Service::ExtendedParameters, drive, 0, false);
  params = extended_ ? *extended_ : ExtendedParametersForSize(sectors_);
  return Log(Service::ExtendedParameters, drive, 0, true);
}

bool TestDisk::ReadLegacyParameters(uint8_t drive, LegacyDriveParameters& params) {
  if (Gone() || drive != drive_ || failLegacy_) return Log(Service::LegacyParameters, drive, 0, false);
  params = legacy_ ? *legacy_ : LegacyParametersFor(logical_);
  return Log(Service::LegacyParameters, drive, 0, true);
}

bool TestDisk::ReadSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, SectorBuffer& buffer) {
  const auto lba = ChsRegistersToLba(logical_, sectors_, c, h, s);
  // Bad sectors fail reads only; the write services don't consult badSectors_.
  if (Gone() || drive != drive_ || !lba || badSectors_.count(*lba))
    return Log(Service::ReadChs, drive, lba.value_or(0), false);
  buffer = Sector(*lba);
  return Log(Service::ReadChs, drive, *lba, true);
}

bool TestDisk::WriteSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, const SectorBuffer& buffer) {
  const auto lba = ChsRegistersToLba(logical_, sectors_, c, h, s);
  if (Gone() || drive != drive_ || !lba || failWrites_) return Log(Service::WriteChs, drive, lba.value_or(0), false);
  // A dropped write still reports success unless failAfterWriting_ is set, which reports failure
  // although the data may already be stored.
  if (!dropWrites_) data_[*lba] = buffer;
  return Log(Service::WriteChs, drive, *lba, !failAfterWriting_);
}

bool TestDisk::ReadSectorLba(uint8_t drive, uint64_t lba, SectorBuffer& buffer) {
  if (Gone() || drive != drive_ || !extensions_ || lba >= sectors_ || badSectors_.count(lba))
    return Log(Service::ReadLba, drive, lba, false);
  buffer = Sector(lba);
  return Log(Service::ReadLba, drive, lba, true);
}

bool TestDisk::WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) {
  if (Gone() || drive != drive_ || !extensions_ || lba >= sectors_ || failWrites_)
    return Log(Service::WriteLba, drive, lba, false);
  if (!dropWrites_) data_[lba] = buffer;
  return Log(Service::WriteLba, drive, lba, !failAfterWriting_);
}

}  // namespace dos
