// The check of a partition table: what is plainly wrong or worth knowing about
// the four entries of an MBR sector, each finding with its severity, the
// entries it concerns and one sentence that explains it. No Qt and no I/O:
// the three programs show the findings in their own way. The sentences are
// English and stand in one table (tablecheck.cpp), so that orvane can look
// each one up in its catalogue while the disk tools print it as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mbr/ebrchain.h"
#include "mbr/mbrimage.h"

namespace mbr {

enum class Severity {
  Error,    // the table is broken: data or booting is at risk
  Warning,  // probably a mistake, or fragile
  Note,     // worth knowing; both ways are in use
};

enum class FindingKind {
  NoSignature,         // entries, but no 0x55 0xAA: nobody reads the table
  BadBootFlag,         // a boot flag other than 0x00 and 0x80
  SeveralActive,       // more than one entry with 0x80
  Overlap,             // two entries share sectors
  StartsAtSectorZero,  // an entry over the MBR itself
  BeyondDisk,          // ends past the disk's real size
  BeyondGeometry,      // ends past what the geometry's cylinders can hold
  StartsInFirstTrack,  // starts in sectors 1 to S - 1
  ChsStartMismatch,    // CHS start bytes disagree with the first sector
  ChsEndMismatch,      // CHS end bytes disagree with the last sector
  // CHS bytes of 255 x 63, as Linux tools write them, not of the geometry
  // judged by: one finding for all the entries it applies to, its sentence
  // naming that geometry (the BIOS's, or an image file's header) and one
  // entry or several.
  ChsLinuxGeometry,         // one entry, the BIOS's geometry
  ChsLinuxGeometryEntries,  // several entries, the BIOS's geometry
  ChsLinuxHeader,           // one entry, the image file's header
  ChsLinuxHeaderEntries,    // several entries, the image file's header
  SeveralExtended,     // more than one extended entry
  HybridTable,         // 0xEE beside other entries
  ProtectiveTable,     // 0xEE alone: the disk holds a GUID partition table
  NoActiveEntry,       // bootable types, but nothing active
  Unaligned,           // neither on a cylinder nor on a 1 MiB boundary
  NoTable,             // no entries and no signature: a blank sector
  // The logical partitions of the chain behind the extended entry
  // (CheckLogicalPartitions; two that share sectors are an Overlap).
  LogicalOutsideExtended,  // a logical partition not inside the extended partition
  ChainLeavesExtended,     // an EBR of the chain, or its link, outside the extended partition
};

struct Finding {
  FindingKind Kind;
  Severity Level;
  std::vector<int> Entries;            // entry numbers 1 to 4, ascending
  std::vector<std::string> Arguments;  // the values of %1, %2, ... in its sentence

  bool operator==(const Finding&) const = default;
};

// Where the geometry of a check comes from: what the BIOS reports for the
// disk the table lies on, or the header of an image file, which may differ
// from the disk the image is written to. The sentences name which.
enum class GeometrySource { Bios, ImageHeader };

// What the check knows of the disk. The geometry is the one the table is
// judged by; the size, where the caller knows it (the BIOS's count of
// sectors), is the truth about the disk's end and takes the place of the
// geometry's bound.
struct DiskFacts {
  DiskGeometry Geometry;
  std::optional<uint64_t> Sectors;
  GeometrySource Source = GeometrySource::Bios;
};

// The findings of a 512-byte MBR sector, errors first, then warnings, then
// notes; within one severity in the order of FindingKind.
std::vector<Finding> CheckTable(std::span<const uint8_t, kSectorSize> sector, const DiskFacts& disk);

// The findings of the logical partitions that the EBRs of a chain (in chain
// order, each with its address, as a chain file holds them) define behind the
// extended entry of an MBR sector: two logical partitions that share sectors,
// or one that shares sectors with another entry of the sector (Overlap, the
// logical ones numbered 5, 6, ... as Linux numbers them); a logical partition
// outside the extended partition; an EBR or a link of the chain outside it
// (one finding, at the first). No findings without an extended entry. In the
// order of CheckTable's, so that the two lists can be merged (SortFindings).
std::vector<Finding> CheckLogicalPartitions(std::span<const uint8_t, kSectorSize> sector,
                                            const std::vector<ChainLink>& chain);

// Errors first, then warnings, then notes; within one severity in the order of
// FindingKind, and otherwise as they were.
void SortFindings(std::vector<Finding>& findings);

bool HasErrors(const std::vector<Finding>& findings);

// The English sentence of a kind with its placeholders %1, %2, ...: the
// catalogues' message id.
const char* FindingTemplate(FindingKind kind);
// "Error", "Warning", "Note".
const char* SeverityName(Severity severity);
// Every kind, for the catalogue's test and the like.
std::span<const FindingKind> AllFindingKinds();

// Puts the arguments in place of %1 to %9; a "%" before anything else stays.
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& arguments);

// Translates a message id (orvane passes its catalogue look-up); the
// identity gives English.
using TextLookup = std::function<std::string(const char*)>;

// The sentence of a finding, and the line "Severity: sentence".
std::string FindingText(const Finding& finding, const TextLookup& lookup = {});
std::string FindingLine(const Finding& finding, const TextLookup& lookup = {});

}  // namespace mbr
