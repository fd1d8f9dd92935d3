// The programs' own BIOS: drive 0x80 + i is entry i of the disk table, a list
// of disk images or block devices. The table comes from BIOS_DISKS:
//   path[,setting...][:path[,setting...]...]
// with the settings heads=H (1-255), sectors=S (1-63), noext, readonly,
// badsector=LBA (repeatable), failwrite, dropwrite, failparams. Without BIOS_DISKS it is
// the machine's whole disks from /sys/block in name order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/emulatedgeometry.h"
#include "mbr/mbrimage.h"

namespace dos {

struct DiskEntry {
  std::string Path;
  ForcedGeometry Forced;
  bool NoExtensions = false;
  bool ReadOnly = false;
  bool FailWrite = false;
  bool DropWrite = false;  // writes report success but the disk keeps nothing
  bool FailParams = false;
  std::set<uint64_t> BadSectors;
};

struct DiskTableResult {
  std::vector<DiskEntry> Entries;
  std::string Error;  // empty when the table is well-formed; else names the entry and the fault
};

// Parses a BIOS_DISKS value; every entry is checked before any is used.
DiskTableResult ParseDiskTable(std::string_view value);

// BIOS_DISKS when it is set, else the machine's disks.
DiskTableResult DiskTableFromEnvironment();

// The machine's whole disks (no loop, ram, zram, optical or floppy devices).
std::vector<DiskEntry> SystemDisks();

class DiskTableBios : public BiosDisk {
 public:
  // `diagnostics` receives one line (UTF-8) when a disk cannot be opened or
  // written, naming the device and the system's reason, and when a drive
  // number has no disk in the table.
  DiskTableBios(std::vector<DiskEntry> entries, std::function<void(const std::string&)> diagnostics);
  ~DiskTableBios() override;
  DiskTableBios(const DiskTableBios&) = delete;
  DiskTableBios& operator=(const DiskTableBios&) = delete;

  uint16_t ExtensionsPresent() override;
  bool ReadExtendedParameters(uint8_t drive, ExtendedDriveParameters& params) override;
  bool ReadLegacyParameters(uint8_t drive, LegacyDriveParameters& params) override;
  bool ReadSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, SectorBuffer& buffer) override;
  bool WriteSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, const SectorBuffer& buffer) override;
  bool ReadSectorLba(uint8_t drive, uint64_t lba, SectorBuffer& buffer) override;
  bool WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) override;
  // The write without its fsync; Flush makes every such write of the disk
  // durable with one fsync, then drops them from the page cache.
  bool WriteSectorLbaDeferred(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) override;
  bool Flush(uint8_t drive) override;
  // One pread for a run of sectors; an image file's holes by SEEK_DATA and
  // SEEK_HOLE (a block device is all data, and is read in order).
  bool ReadSectorsLba(uint8_t drive, uint64_t lba, uint32_t count, uint8_t* buffer) override;
  DataRun DataFrom(uint8_t drive, uint64_t lba) override;
  void WillRead(uint8_t drive, uint64_t lba, uint32_t count) override;
  std::string DiskName(uint8_t drive) override;

 private:
  struct Disk {
    DiskEntry entry;
    bool opened = false;
    int fd = -1;
    bool writable = false;  // fd is open for writing too
    bool regular = false;   // an image file, which may have holes
    uint64_t sectors = 0;
    mbr::DiskGeometry logical;
    std::vector<uint64_t> unflushed;  // sectors written without their flush
  };
  // The disk of a drive number, opened for reading on first use; nullptr when
  // there is none or it cannot be opened.
  Disk* Open(uint8_t drive);
  // Reopens the disk for writing, only when a write is asked for: a device
  // closed after a writable open is probed again by the system (udev), and
  // mirkdale and a save only read.
  bool OpenForWriting(Disk& d);
  bool ReadAt(Disk& d, uint64_t lba, SectorBuffer& buffer);
  bool ReadRun(Disk& d, uint64_t lba, std::size_t bytes, uint8_t* buffer);
  // The write of both services: the failure settings, the write, its flush
  // (or, deferred, the sector noted for Flush).
  bool WriteAt(Disk& d, uint64_t lba, const SectorBuffer& buffer, bool deferred = false);
  // fsync, then the written sectors leave the page cache.
  bool FlushDisk(Disk& d);

  std::vector<Disk> disks_;
  std::function<void(const std::string&)> diagnostics_;
  bool missingReported_ = false;
};

}  // namespace dos
