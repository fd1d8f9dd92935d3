// The files a run of vorstal or mirkdale writes (and the images a restore
// reads), computed once from its options: the disk check before the run
// (none of them may be a disk of BIOS_DISKS) and the run itself both take
// their names from here.
#pragma once

#include <string>
#include <vector>

#include "cli/mirkdaleoptions.h"
#include "cli/vorstaloptions.h"

namespace dos {

// The companions beside an image file, named by mbr::CompanionFileName.
inline constexpr const char* kChainExtension = "EBR";       // the chain of EBRs
inline constexpr const char* kGptExtension = "GPT";         // the GUID partition table
inline constexpr const char* kBootRepairExtension = "BSR";  // a boot sector's repair

// An image file and its companions.
struct ImageFiles {
  std::string Image, Chain, Gpt, BootRepair;
  static ImageFiles Beside(const std::string& image);  // empty names for an empty image name
  void AddTo(std::vector<std::string>& names) const;
};

struct VorstalRunFiles {
  // A save replaces it, a restore reads it (found without regard to case, as
  // the restore finds it). A disk of the table is never an image: its bytes 8
  // to 519 would overwrite its own MBR shifted by the header's 8 bytes.
  ImageFiles Image;
  ImageFiles Undo;  // a restore: the undo (or redo) file and its companions
  ImageFiles Kept;  // a save: where an earlier, different backup is kept
  std::vector<std::string> All() const;
};
VorstalRunFiles VorstalFilesOf(const VorstalOptions& options);

struct MirkdaleRunFiles {
  std::string Binary, Protocol;  // Protocol empty without "/p"
  ImageFiles Recovered;          // empty without "/r"
  std::vector<std::string> All() const;
};
MirkdaleRunFiles MirkdaleFilesOf(const ScanOptions& options);

// The undo file beside an image file: its last component upper-cased with
// the extension UND ("backups/Disk1.mbr" keeps "backups/DISK1.UND"). An UND
// file's own undo file has the extension RED, so a restore never replaces
// the file it restores from.
std::string UndoFileName(const std::string& imageFile);

// Where a save keeps the earlier backup of `imageFile` that it would replace:
// the extension becomes M01 to M99, the first whose name and chain file name
// are both free, so that no later save reuses it while it exists. Empty when
// all 99 are taken.
std::string KeptBackupName(const std::string& imageFile);

}  // namespace dos
