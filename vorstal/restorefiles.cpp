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
  // lstat does not follow links, so a link with a missing target still counts as present and goes
  // on to be read instead of passing as absent.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// One byte more than the largest boot repair file tells a longer file from it.
constexpr std::size_t kBootRepairReadLimit =
    mbr::kBootRepairHeaderSize + std::size_t{mbr::kMaxBootRepairs} * mbr::kBootRepairRecordSize + 1;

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

namespace {

// A companion's name beside the image: `nameOf` the image as found, else
// without regard to case that of the name as typed. Name empty: none; with
// Problem set: several spellings of it.
struct CompanionName {
  std::string Name;
  std::string Problem;
};
CompanionName FindCompanion(const std::string& imageName, const std::string& composedName,
                            std::string (*nameOf)(const std::string&)) {
  const std::string name = nameOf(imageName);
  if (Exists(name)) return {name, {}};
  const std::string typed = nameOf(composedName);
  const std::vector<std::string> spellings = DosNameMatches(typed);
  if (spellings.size() > 1) return {typed, "several files differ from its name only in case: " + Spellings(spellings)};
  if (spellings.empty() && !Exists(typed)) return {};
  return {spellings.empty() ? typed : spellings.front(), {}};
}

// A companion's bytes, up to one more than its largest size (which tells a
// longer file from it); the problem when it cannot be read.
std::string ReadCompanion(const std::string& name, std::size_t maxSize, std::vector<uint8_t>& bytes) {
  mbr::FileHead head = mbr::ReadFileHead(name, maxSize + 1);
  if (head.NotRegular) return std::string("it cannot be read: ") + mbr::kNotRegularFileReason;
  if (head.Error != 0) return std::string("it cannot be read: ") + std::strerror(head.Error);
  bytes = std::move(head.Bytes);
  return {};
}

}  // namespace

ChainRead ReadChainBeside(const std::string& imageName, const std::string& composedName) {
  ChainRead read;
  const CompanionName found = FindCompanion(imageName, composedName, mbr::ChainFileName);
  read.Name = found.Name;
  read.Problem = found.Problem;
  if (read.Name.empty() || !read.Problem.empty()) return read;
  read.Problem = ReadCompanion(read.Name, mbr::kMaxChainFileSize, read.Bytes);
  if (!read.Problem.empty()) return read;
  read.Chain = mbr::DecodeChainFile(read.Bytes, &read.Problem);
  if (!read.Chain && read.Problem.empty()) read.Problem = "it is no chain file";
  return read;
}

GptRead ReadGptBeside(const std::string& imageName, const std::string& composedName) {
  GptRead read;
  const CompanionName found = FindCompanion(imageName, composedName, mbr::GptFileName);
  read.Name = found.Name;
  read.Problem = found.Problem;
  if (read.Name.empty() || !read.Problem.empty()) return read;
  read.Problem = ReadCompanion(read.Name, mbr::kMaxGptFileSize, read.Bytes);
  if (!read.Problem.empty()) return read;
  read.File = mbr::DecodeGptFile(read.Bytes);
  if (!read.File) read.Problem = "it is no GPT file";
  return read;
}

std::optional<std::vector<uint8_t>> ReadGptBytes(const std::string& gptName) {
  mbr::FileHead head = mbr::ReadFileHead(gptName, mbr::kMaxGptFileSize + 1);
  if (!head.Ok()) return std::nullopt;
  return std::move(head.Bytes);
}

std::optional<std::vector<uint8_t>> ReadBootRepairBytes(const std::string& name) {
  mbr::FileHead head = mbr::ReadFileHead(name, kBootRepairReadLimit);
  if (!head.Ok()) return std::nullopt;
  return std::move(head.Bytes);
}

BootRepairRead ReadBootRepairBeside(const std::string& imageName, const std::string& composedName) {
  BootRepairRead read;
  const CompanionName found = FindCompanion(imageName, composedName, mbr::BootRepairFileName);
  read.Name = found.Name;
  read.Problem = found.Problem;
  if (read.Name.empty() || !read.Problem.empty()) return read;
  read.Problem = ReadCompanion(read.Name, kBootRepairReadLimit - 1, read.Bytes);
  if (!read.Problem.empty()) return read;
  read.File = mbr::DecodeBootRepairFile(read.Bytes);
  if (!read.File) read.Problem = "it is no boot repair file";
  return read;
}

}  // namespace dos
