#include "vorstal/restorefiles.h"

#include <sys/stat.h>

#include <cstring>

#include "dos/dosname.h"
#include "mbr/fileopen.h"
#include "mbr/fileread.h"

namespace dos {

namespace {

std::string Spellings(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<uint8_t> ReadImageBytes(const std::string& fileName) {
  const std::vector<std::string> spellings = DosNameMatches(fileName);
  if (spellings.size() > 1)
    throw DosFileError(kFileNotFound, FileStep::Open,
                       "cannot open " + fileName + ": several files differ from it only in case: " +
                           Spellings(spellings));
  return ReadFileStart(fileName, mbr::kImageSize);
}

ImageRead ReadRestoreImage(const std::string& fileName) {
  ImageRead read;
  try {
    read.Image = mbr::MbrImage::FromFileBytes(ReadImageBytes(fileName));
  } catch (const DosFileError& e) {
    // Kept for the report after the first answer, where a restore has always
    // reported its file errors.
    read.Error = e;
  }
  return read;
}

ChainBytesRead ReadChainBytes(const std::string& chainName) {
  // One byte more than the largest chain file tells a longer file from it.
  mbr::FileHead head = mbr::ReadFileHead(chainName, mbr::kMaxChainFileSize + 1);
  if (head.NotRegular) return {{}, mbr::kNotRegularFileReason};
  if (head.Error != 0) return {{}, std::strerror(head.Error)};
  return {std::move(head.Bytes), {}};
}

ChainRead ReadChainBeside(const std::string& imageName, const std::string& composedName) {
  ChainRead read;
  std::string name = mbr::ChainFileName(imageName);
  if (!Exists(name)) {
    const std::string typed = mbr::ChainFileName(composedName);
    const std::vector<std::string> spellings = DosNameMatches(typed);
    if (spellings.size() > 1) {
      read.Name = typed;
      read.Problem = "several files differ from its name only in case: " + Spellings(spellings);
      return read;
    }
    if (spellings.empty() && !Exists(typed)) return read;
    name = spellings.empty() ? typed : spellings.front();
  }
  read.Name = name;
  mbr::FileHead head = mbr::ReadFileHead(name, mbr::kMaxChainFileSize + 1);
  if (head.NotRegular) {
    read.Problem = std::string("it cannot be read: ") + mbr::kNotRegularFileReason;
  } else if (head.Error != 0) {
    read.Problem = std::string("it cannot be read: ") + std::strerror(head.Error);
  } else {
    read.Bytes = std::move(head.Bytes);
    read.Chain = mbr::DecodeChainFile(read.Bytes, &read.Problem);
  }
  return read;
}

}  // namespace dos
