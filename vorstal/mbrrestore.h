// Writing an MBR image file back to a disk: the questions, the part of the
// sector that is written, the undo file kept before the write, and the
// read-back that alone may report success.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "bios/biosdisk.h"
#include "dos/console.h"
#include "bios/geometry.h"
#include "cli/vorstaloptions.h"

namespace dos {

SectorBuffer ComposeRestoredSector(const SectorBuffer& present, std::span<const uint8_t, kSectorBytes> image,
                                   RestoreParts parts);

// True when the disk shows a GUID partition table ("EFI PART" at the start of
// LBA 1, or an entry of type 0xEE in its present MBR) and the sector to be
// written has no 0xEE entry, so that every tool would stop seeing the GPT.
// `lba1` is nullopt when that sector could not be read.
bool HidesGuidPartitionTable(const SectorBuffer& present, const std::optional<SectorBuffer>& lba1,
                             const SectorBuffer& written);

// The undo file beside an image file: its last component upper-cased with
// the extension UND ("backups/Disk1.mbr" keeps "backups/DISK1.UND"). An UND
// file's own undo file has the extension RED, so a restore never replaces
// the file it restores from.
std::string UndoFileName(const std::string& imageFile);

// The restore of `fileName` (as composed from the command line; it is looked
// up without regard to case). File failures leave as DosFileError, and always
// before the disk is written; `diagnostics` gets the lines for standard error.
void RestoreMbr(const std::string& fileName, RestoreParts parts, BiosDisk& disk, const DriveGeometry& drive,
                Terminal& screen, const LineWriter& diagnostics);

}  // namespace dos
