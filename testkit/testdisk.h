// A scriptable in-memory BIOS with one disk, for unit tests of geometry,
// save/restore and scanning. Unscripted, it answers every service as the disk
// table would for an image of the same size; each service can be made to fail
// or to answer given registers, single sectors can fail on read, writes can
// fail or be lost, and every call is logged so a test can prove what was (not) touched.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/emulatedgeometry.h"
#include "mbr/mbrimage.h"

namespace dos {

class TestDisk : public BiosDisk {
 public:
  enum class Service { ExtensionsPresent, ExtendedParameters, LegacyParameters, ReadChs, WriteChs, ReadLba, WriteLba };

  struct Call {
    Service service;
    uint8_t drive;
    uint64_t lba;  // the sector addressed (CHS calls converted); 0 for parameter services
    bool ok;
  };

  // A disk of `sectors` 512-byte sectors, all zero, answering as drive 0x80.
  explicit TestDisk(uint64_t sectors, const ForcedGeometry& forced = {});

  // The drive number this disk answers to; every other drive fails every service.
  void SetDriveNumber(uint8_t drive) { drive_ = drive; }

  // Sector contents (sparse: unwritten sectors are zero).
  SectorBuffer Sector(uint64_t lba) const;
  void SetSector(uint64_t lba, const SectorBuffer& bytes);
  void SetBytes(uint64_t lba, std::size_t offset, std::span<const uint8_t> bytes);
  // Every sector from `first` on at a multiple of `stride` from it, unless set
  // on its own, reads as `bytes`: a disk full of one structure (a file system
  // on every track) without a copy of each. One pattern; a later one replaces it.
  void SetRepeatedSector(uint64_t first, uint64_t stride, const SectorBuffer& bytes);
  uint64_t SectorCount() const { return sectors_; }

  // The logical geometry used for CHS addressing.
  const mbr::DiskGeometry& Logical() const { return logical_; }

  // Scripting. "Without extensions" answers 0x41 with BX unchanged and fails 0x42, 0x43 and 0x48.
  void SetNoExtensions() { extensions_ = false; }
  void SetExtensionsAnswer(uint16_t bx) { extensionsBx_ = bx; }
  void FailExtendedParameters() { failExtended_ = true; }
  void SetExtendedParameters(const ExtendedDriveParameters& p) { extended_ = p; }
  void FailLegacyParameters() { failLegacy_ = true; }
  void SetLegacyParameters(const LegacyDriveParameters& p) { legacy_ = p; }
  void FailRead(uint64_t lba) { badSectors_.insert(lba); }  // both CHS and LBA reads
  void FailWrites() { failWrites_ = true; }
  void DropWrites() { dropWrites_ = true; }  // writes succeed, the sectors stay as they were
  // Writes change the sectors but fail, as a write whose flush to the device failed.
  void FailWritesAfterWriting() { failAfterWriting_ = true; }
  // Every call from the `n`-th on (counted from 0 in the log) fails, whatever
  // the service: the disk is gone half-way (a cable pulled), and a read-back
  // after a write that worked can fail.
  void FailFromCall(std::size_t n) { failFrom_ = n; }
  // From now on the calls are counted but not logged, so that a run of
  // millions of reads keeps no log of them (Calls and CountOf miss them).
  void StopLogging() { logging_ = false; }

  // The log.
  const std::vector<Call>& Calls() const { return calls_; }
  int CountOf(Service s) const;
  // The writes of both services.
  int WriteCount() const { return CountOf(Service::WriteChs) + CountOf(Service::WriteLba); }

  uint16_t ExtensionsPresent() override;
  bool ReadExtendedParameters(uint8_t drive, ExtendedDriveParameters& params) override;
  bool ReadLegacyParameters(uint8_t drive, LegacyDriveParameters& params) override;
  bool ReadSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, SectorBuffer& buffer) override;
  bool WriteSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, const SectorBuffer& buffer) override;
  bool ReadSectorLba(uint8_t drive, uint64_t lba, SectorBuffer& buffer) override;
  bool WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) override;

 private:
  bool Log(Service s, uint8_t drive, uint64_t lba, bool ok);
  bool Gone() const { return failFrom_ && callCount_ >= *failFrom_; }

  uint64_t sectors_;
  mbr::DiskGeometry logical_;
  uint8_t drive_ = 0x80;
  bool extensions_ = true;
  std::optional<uint16_t> extensionsBx_;
  bool failExtended_ = false;
  std::optional<ExtendedDriveParameters> extended_;
  bool failLegacy_ = false;
  std::optional<LegacyDriveParameters> legacy_;
  std::set<uint64_t> badSectors_;
  bool failWrites_ = false;
  bool dropWrites_ = false;
  bool failAfterWriting_ = false;
  std::optional<std::size_t> failFrom_;
  bool logging_ = true;
  std::size_t callCount_ = 0;
  struct Repeated {
    uint64_t first, stride;
    SectorBuffer bytes;
  };
  std::optional<Repeated> repeated_;
  std::map<uint64_t, SectorBuffer> data_;
  std::vector<Call> calls_;
};

}  // namespace dos
