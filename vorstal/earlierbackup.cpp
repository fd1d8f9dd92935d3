/*
 * Puts the image file and chain file of an earlier save aside, unless they already match what the
 * new save writes. KeepEarlierBackup compares both, takes one free name for the pair and has Keep
 * link or copy each file to it. It has to run before the save writes, because it works on the
 * files as they then stand on disk.
 */
#include "vorstal/earlierbackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/runfiles.h"
#include "dos/dosfile.h"
#include "mbr/ebrchainfile.h"
#include "mbr/fileread.h"
#include "mbr/mbrimage.h"

namespace dos {

namespace {

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The file's bytes when it is a regular file of at most `limit` bytes.
std::optional<std::vector<uint8_t>> ReadSmall(const std::string& path, std::size_t limit) {
  // Asking for one byte beyond the limit tells a file of exactly `limit` bytes from a longer one.
  mbr::FileHead head = mbr::ReadFileHead(path, limit + 1);
  if (!head.Ok() || head.Bytes.size() > limit) return std::nullopt;
  return std::move(head.Bytes);
}

// The error comes as a parameter because callers close and unlink first, which can change errno.
[[noreturn]] void CannotKeep(const std::string& from, const std::string& to, int err) {
  throw DosFileError(DosErrorFromErrno(err, FileStep::Create, to), FileStep::Create,
                     "cannot keep " + from + " as " + to + ": " + std::strerror(err));
}

// `from` under the new name `to`, which must not exist.
void Keep(const std::string& from, const std::string& to, std::size_t limit) {
  if (::link(from.c_str(), to.c_str()) == 0) return;
  // Any other error leads to the copy, where O_EXCL again refuses a name taken in the meantime.
  if (errno == EEXIST) CannotKeep(from, to, EEXIST);
  // A file system without hard links (FAT): a copy, created new.
  const std::optional<std::vector<uint8_t>> bytes = ReadSmall(from, limit);
  if (!bytes) CannotKeep(from, to, EIO);
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) CannotKeep(from, to, errno);
  std::size_t put = 0;
  while (put < bytes->size()) {
    const ssize_t n = ::write(fd, bytes->data() + put, bytes->size() - put);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as EIO, or the loop might never end.
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(to.c_str());
      CannotKeep(from, to, err);
    }
    put += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    CannotKeep(from, to, err);
  }
}

}  // namespace

KeptBackup KeepEarlierBackup(const std::string& imageName, std::span<const uint8_t> image,
                             const std::optional<std::vector<uint8_t>>& chain) {
  const std::string chainName = mbr::ChainFileName(imageName);
  const bool hadImage = Exists(imageName), hadChain = Exists(chainName);
  if (!hadImage && !hadChain) return {};
  // Equal files: the save changes nothing, and nothing is kept.
  const auto sameAs = [](const std::string& name, std::span<const uint8_t> bytes, std::size_t limit) {
    const auto old = ReadSmall(name, limit);
    return old && std::equal(old->begin(), old->end(), bytes.begin(), bytes.end());
  };
  const bool imageSame = hadImage && sameAs(imageName, image, mbr::kImageSize);
  // When the save writes no chain file, an old one is a difference, so even an equal image is then
  // kept with it.
  const bool chainSame = chain ? hadChain && sameAs(chainName, *chain, mbr::kMaxChainFileSize) : !hadChain;
  if ((imageSame || !hadImage) && chainSame) return {};

  const std::string kept = KeptBackupName(imageName);
  if (kept.empty())
    throw DosFileError(DosErrorFromErrno(EEXIST, FileStep::Create, imageName), FileStep::Create,
                       "cannot keep " + imageName + ": the names of 99 earlier backups beside it are all taken");
  KeptBackup result;
  if (hadImage) {
    Keep(imageName, kept, mbr::kImageSize);
    result.Image = kept;
  }
  if (hadChain) {
    // Named after the kept image, so the two are still found as a pair.
    result.Chain = mbr::ChainFileName(kept);
    Keep(chainName, result.Chain, mbr::kMaxChainFileSize);
  }
  return result;
}

}  // namespace dos
