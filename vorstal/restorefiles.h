// The files a restore writes from, each read once before its first question:
// the image file and the companions beside it (the chain file, the GPT file,
// the boot repair file). What the user is shown and
// what is written both come from these reads; the restore reads them again
// after the answer only to make sure that they did not change meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/dosfile.h"
#include "mbr/bootrepairfile.h"
#include "mbr/ebrchainfile.h"
#include "mbr/gptfile.h"
#include "mbr/mbrimage.h"

namespace dos {

// The image file: its first 520 bytes, or the file error the restore reports
// once the first question is answered (nothing is written then).
struct ImageRead {
  std::optional<mbr::MbrImage> Image;
  std::optional<DosFileError> Error;
};
ImageRead ReadRestoreImage(const std::string& fileName);

// The first 520 bytes of the image, as a restore reads them; throws
// DosFileError (a missing, short or special file, or several files whose
// names differ only in case).
std::vector<uint8_t> ReadImageBytes(const std::string& fileName);

// The chain file beside an image: none, one to restore, or one that cannot
// be used (Problem says why, as the end of a sentence).
struct ChainRead {
  std::string Name;  // empty when there is no chain file
  std::vector<uint8_t> Bytes;
  std::optional<mbr::ChainFile> Chain;
  std::string Problem;
};

// Looks for the chain file of `imageName` (as found) or, without regard to
// case, of `composedName` (as the command line gave it).
ChainRead ReadChainBeside(const std::string& imageName, const std::string& composedName);

// The bytes of the chain file read again, or why they cannot be read (the
// system's reason, "Input/output error").
struct ChainBytesRead {
  std::vector<uint8_t> Bytes;
  std::string Error;  // empty when read
};
ChainBytesRead ReadChainBytes(const std::string& chainName);

// The GPT file beside an image, looked up as the chain file is: none, one to
// restore, or one that cannot be used (Problem, as the end of a sentence).
struct GptRead {
  std::string Name;  // empty when there is no GPT file
  std::vector<uint8_t> Bytes;
  std::optional<mbr::GptFile> File;
  std::string Problem;
};
GptRead ReadGptBeside(const std::string& imageName, const std::string& composedName);

// The bytes of the GPT file read again; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadGptBytes(const std::string& gptName);

// The boot repair file beside an image (SCAN.BSR): none, one to restore, or
// one that cannot be used (Problem says why, as the end of a sentence).
struct BootRepairRead {
  std::string Name;  // empty when there is none
  std::vector<uint8_t> Bytes;
  std::optional<mbr::BootRepairFile> File;
  std::string Problem;
};

// Looked for as the chain file is.
BootRepairRead ReadBootRepairBeside(const std::string& imageName, const std::string& composedName);

// The bytes of the boot repair file read again; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> ReadBootRepairBytes(const std::string& name);

}  // namespace dos
