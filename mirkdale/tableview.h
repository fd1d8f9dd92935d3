// The partitions as the MBR's table defines them, as a Linux user lists them
// with sfdisk -l: the entries in use and the logical partitions of the chain
// of EBRs behind the extended entry. The scan reads the disk its own way (from
// the second track on); this view shows what the table itself says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bios/biosdisk.h"
#include "mbr/ebrchain.h"
#include "mbr/mbrimage.h"

namespace dos {

// An entry of the MBR in use, numbered 1 to 4 (Table is 0: the MBR).
struct PrimaryPartition {
  mbr::LogicalPartition Partition;
  bool Active = false;  // the boot indicator is 0x80
};

struct TableView {
  std::vector<PrimaryPartition> Primary;       // the entries whose type is not 0
  std::optional<int> Extended;                 // the extended entry whose chain was walked
  std::vector<mbr::LogicalPartition> Logical;  // 5, 6, ... in chain order
  mbr::ChainStop ChainStop = mbr::ChainStop::End;
  uint64_t ChainStopAt = 0;
  uint32_t ScanStart = 0;  // cylinder 0, head 1, sector 1: where the scan looks
};

// The view of an MBR read from the disk, its chain read through `read`.
// nullopt where there is no table to show: no boot signature, no entry in
// use, or the protective entry of a GUID partition table (whose partitions
// the table check names).
std::optional<TableView> ReadTableView(const SectorBuffer& mbrSector, const mbr::ChainSectorReader& read,
                                       uint32_t scanStart);

// The lines of the view for the screen (CP437, without line ends): an empty
// line, a heading, a column line and one line per partition; a line on how the
// chain ended when it did not end at its last EBR; and a line when the first
// partition does not start where the scan looks.
std::vector<std::string> TableViewLines(const TableView& view);

// A size in MiB with one decimal, rounded: 2048 sectors give "1.0".
std::string MibText(uint64_t sectors);

// "end", "read_failed", "no_signature", "loop", "too_long", "leaves_extended".
const char* ChainStopName(mbr::ChainStop stop);

}  // namespace dos
