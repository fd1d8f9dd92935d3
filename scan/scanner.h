// The partition scan of mirkdale: judging the sectors found from the second
// track on, and walking the chain of logical partitions behind a partition table.
// Sectors come through a reader (in the program: ReadSector on the BIOS disk);
// everything found is told through the report writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/mbrimage.h"
#include "mbr/partitiontypes.h"
#include "scan/scanreport.h"

namespace dos {

// Reads one sector by LBA into the buffer; false when the read failed.
using SectorReader = std::function<bool(uint32_t lba, SectorBuffer& buffer)>;

// What a chain walk met, for callers that want it as data rather than as lines.
// The pointers are good only during the call that hands the event over.
struct ChainEvent {
  enum class What {
    Table,          // a partition table listed: `Table`, `Entries`, `Depth`
    Entry,          // an entry followed: `Table`, `At`, `Entry`, `Link`, `Read`, `Sector` (when read)
    AlreadyWalked,  // the chain ends at `At`, a table already walked
    TooManyTables,  // the chain ends after kMaxChainTables tables
  };
  What Kind = What::Table;
  int Depth = 0;       // 0 for the table the walk starts at
  uint32_t Table = 0;  // LBA of the table
  uint32_t At = 0;     // absolute first sector the entry leads to
  const std::array<mbr::PartitionEntry, mbr::kEntryCount>* Entries = nullptr;
  mbr::PartitionEntry Entry;
  bool Link = false;  // a link to the next table (types 0x05, 0x0F)
  bool Read = false;  // the sector at `At` could be read
  const SectorBuffer* Sector = nullptr;
  // What the walk took that sector for, when read: a boot sector (the
  // signature) of the kind its entry's type names (hidden bit cleared).
  bool BootSector = false;
  mbr::TypeKind Found = mbr::TypeKind::Other;
};
using ChainObserver = std::function<void(const ChainEvent&)>;

// The most partition tables one chain walk visits, the first included. Far
// beyond any real disk, and it keeps a crafted chain from running for ever.
inline constexpr std::size_t kMaxChainTables = 16384;

// What a top-level scan step found, by the first matching test.
enum class ScannedKind { NoBootSector, Fat, Extended, Unknown };

class PartitionScanner {
 public:
  PartitionScanner(ScanReport& report, SectorReader read) : report_(report), read_(std::move(read)) {}

  // Judges one top-level sector read at `position` and moves the position on
  // (-1 ends the scan).
  ScannedKind ExamineScannedSector(int32_t& position, const SectorBuffer& sector);

  // Lists the partition table at `base` and follows its entries down the chain.
  // Link entries are taken relative to the outermost extended partition
  // (`extOffset` is the linking entry's own start). `sum` grows by the size + 1
  // of every entry followed. Tables already walked and chains longer than
  // kMaxChainTables end the walk with a line that says so.
  void WalkLogicalPartitions(int indent, uint32_t base, uint32_t extOffset, const SectorBuffer& table,
                             uint32_t& sum);

  // Also tells every walk's tables, followed entries and end as data.
  void SetChainObserver(ChainObserver observer) { observer_ = std::move(observer); }

 private:
  // One table on the way down: what is left to follow in it.
  struct Level {
    int indent;
    uint32_t base;
    uint32_t extOffset;
    std::array<mbr::PartitionEntry, mbr::kEntryCount> entries;
    int next;
  };
  Level ListTable(int indent, uint32_t base, uint32_t extOffset, const SectorBuffer& table);

  void Tell(const ChainEvent& event) const {
    if (observer_) observer_(event);
  }

  ScanReport& report_;
  SectorReader read_;
  ChainObserver observer_;
};

struct DriveGeometry;

// What the scan met, as data (mirkdale's outputs take it: the JSON document);
// the report's lines go through the ScanReport apart. Each event is empty by
// default.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  virtual void Total(int32_t /*total*/) {}
  // The MBR as read; not called when it could not be read.
  virtual void Mbr(const SectorBuffer& /*sector*/) {}
  // Step 1 to 4 read `lba`; `sector` is null when the read failed.
  virtual void Step(int /*step*/, uint32_t /*lba*/, const SectorBuffer* /*sector*/) {}
  // What the step found there and where the scan goes on.
  virtual void StepFound(ScannedKind /*kind*/, int32_t /*next*/) {}
  // The chain walk behind a step that found an extended partition.
  virtual void Chain(const ChainEvent& /*event*/) {}
};

// The scan after the geometry: the total sector count, the MBR listing and the
// four scan steps. Every sector that belongs in the binary file (the MBR, then
// each sector a step read) goes to `keep`, in the order read. Gives back the
// MBR, or nullopt when it could not be read.
std::optional<SectorBuffer> ScanDisk(BiosDisk& disk, const DriveGeometry& drive, ScanReport& report,
                                     const std::function<void(const SectorBuffer&)>& keep,
                                     ScanObserver* observer = nullptr);

}  // namespace dos
