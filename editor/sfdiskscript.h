// Partition tables as sfdisk scripts, the text that "sfdisk --dump" writes and
// sfdisk reads back:
//
//   label: dos
//   label-id: 0x12345678
//   device: /dev/sdb
//   unit: sectors
//   sector-size: 512
//
//   /dev/sdb1 : start=        2048, size=      409600, type=b, bootable
//
// The four primary and extended entries, and the logical partitions 5 and up.
// No Qt and no I/O here; the window reads and writes the files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chsextent.h"
#include "mbr/mbrimage.h"

// One primary or extended partition of a script.
struct ScriptPartition {
  uint32_t Start = 0;  // first sector (LBA)
  uint32_t Size = 0;   // number of sectors
  uint8_t Type = 0;
  bool Bootable = false;

  bool operator==(const ScriptPartition&) const = default;
};

// Why a script cannot be taken.
enum class ScriptFault {
  OtherLabel,     // "label:" names another kind of table; Detail: the label
  SectorSize,     // "sector-size:" other than 512; Detail: the size
  Unit,           // "unit:" other than sectors; Detail: the unit
  UnknownHeader,  // Detail: the header's name
  UnknownField,   // Detail: the field as written
  NotANumber,     // start= or size= that is not a plain number of sectors; Detail: the field
  TooLarge,       // start= or size= beyond 32 bits; Detail: the field
  BadType,        // Detail: the type as written
  NoStartOrSize,  // a partition line without start= or size=
  NoNumber,       // a device name without a partition number; Detail: the name
  Twice,          // Detail: the partition number
};

struct ScriptProblem {
  ScriptFault Fault;
  int Line = 0;  // 1-based; 0 for the script as a whole
  std::string Detail;
};

struct SfdiskScript {
  // Entries 1 to 4; an entry the script does not name stays empty.
  std::array<std::optional<ScriptPartition>, mbr::kEntryCount> Entries;
  // Partitions 5 and up (logical partitions), in the order of their numbers.
  std::vector<ScriptPartition> Logical;
};

struct ScriptReading {
  std::optional<SfdiskScript> Script;
  std::optional<ScriptProblem> Problem;  // set exactly when Script is not
};

// Reads a script. Lines are "name: value" headers or partition lines
// "[device :] start=N, size=N, type=T[, bootable]"; blank lines and lines
// beginning with "#" are passed over. A partition's number comes from the
// trailing digits of its device name; a line without one takes the lowest free
// primary entry, or is logical when its start lies inside an extended partition
// of the script (or no primary entry is free), as sfdisk does. Types are
// hexadecimal (with or without "0x") or sfdisk's shortcuts L, S, E, X, U, R, V.
// A table of another label or with sectors other than 512 bytes is refused
// before anything else.
ScriptReading ReadSfdiskScript(std::string_view text);

// The message for a problem, translated ("default" domain).
std::string ScriptProblemText(const ScriptProblem& problem);

// The four entries that a script gives on a disk of this geometry: the LBA
// fields as the script has them, the CHS addresses computed from them with the
// panel's rules (an end beyond cylinder 1023 is the disk's last cylinder; what
// CHS cannot hold is FE FF FF). nullopt without heads or sectors per track.
std::optional<std::array<mbr::EntryBytes, mbr::kEntryCount>> ScriptEntries(const SfdiskScript& script,
                                                                           const PanelGeometry& geometry);

// The script of an image's table: "label: dos", its disk signature as
// "label-id", "unit: sectors", a blank line and one line per used entry (a
// sector count other than 0) with start=, size=, type= and, for a boot flag of
// 0x80, bootable. Where sfdisk would number lines without names otherwise (an
// unused entry before a used one, a partition that starts inside an earlier
// extended one), every line carries a device name ("mbr1 :" ...) so that the
// entries keep their places. The logical partitions follow, in their order.
std::string WriteSfdiskScript(const std::array<mbr::EntryBytes, mbr::kEntryCount>& entries, uint32_t diskSignature,
                              const std::vector<ScriptPartition>& logical = {});

// The disk signature of an MBR sector (bytes 440 to 443, little-endian).
uint32_t DiskSignature(std::span<const uint8_t, mbr::kSectorSize> sector);
