#include "mbr/filereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mbr {

namespace {

// The folder part of a path with its slash ("dir/", "/"); empty for a bare name.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The temporary files of a target are "." + its name + "." + six letters or
// digits (what mkostemp puts for "XXXXXX"); the name is cut to 200 bytes so
// that the whole stays within NAME_MAX (255).
std::string TemporaryPrefix(const std::string& path) {
  const std::string folder = FolderPart(path);
  return "." + path.substr(folder.size(), 200) + ".";
}

bool IsTemporaryName(const char* name, const std::string& prefix) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* tail = name + prefix.size();
  if (std::strlen(tail) != 6) return false;
  for (const char* c = tail; *c != '\0'; ++c) {
    const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) return false;
  }
  return true;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

FolderSyncCall folderSync = ::fsync;
FolderSyncCall fileSync = ::fsync;

}  // namespace

FolderSyncCall SetFolderSyncForTest(FolderSyncCall sync) {
  const FolderSyncCall previous = folderSync;
  folderSync = sync != nullptr ? sync : ::fsync;
  return previous;
}

FolderSyncCall SetFileSyncForTest(FolderSyncCall sync) {
  const FolderSyncCall previous = fileSync;
  fileSync = sync != nullptr ? sync : ::fsync;
  return previous;
}

int RemoveStaleTemporaryFiles(const std::string& path) {
  const std::string folder = FolderPart(path);
  const std::string prefix = TemporaryPrefix(path);
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO of that name is never followed or waited for.
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Locked at once: no replacement is writing it. The name must still be that
    // file when it goes (it is checked under the lock).
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(held, named) &&
        ::unlinkat(dirFd, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  // The name goes before the descriptor, whose lock keeps it from a cleanup.
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int FileReplacement::Begin(const std::string& path) {
  Discard();
  path_ = path;
  readOnlyTarget_ = false;
  otherOwner_ = false;
  failedAfterRename_ = false;
  // Another user's file is never replaced, whoever runs the program (root's
  // access() passes every check): the owner of the name itself is what counts,
  // a link of that name included, as the rename would replace the link.
  struct stat entry {};
  existed_ = ::lstat(path.c_str(), &entry) == 0;
  if (existed_ && entry.st_uid != ::geteuid() && !S_ISDIR(entry.st_mode)) {
    otherOwner_ = true;
    return EPERM;
  }
  // A read-only file of one's own is refused, as creating over it would be:
  // the rename below would otherwise replace a backup made read-only.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0) {
    readOnlyTarget_ = true;
    return EACCES;
  }
  RemoveStaleTemporaryFiles(path);
  // The temporary file lies beside the target, so that the rename stays on one
  // file system. It is locked for as long as it is written; another save's
  // cleanup may have taken it between its creation and the lock, so the name
  // must still be this file once the lock is held, else a new one is made.
  const std::string pattern = FolderPart(path) + TemporaryPrefix(path) + "XXXXXX";
  for (int attempt = 0;; ++attempt) {
    std::string temp = pattern;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(temp.c_str(), &named) == 0 && SameInode(held, named)) {
      fd_ = fd;
      temp_ = temp;
      break;
    }
    const int err = errno;
    ::close(fd);
    if (attempt == 10) return err != 0 ? err : EAGAIN;
  }
  // mkostemp makes the file 0600. A file of one's own keeps its permission
  // bits (never set-id or sticky bits); a new file gets what a new file gets.
  mode_t mode;
  if (exists && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    return err;
  }
  return 0;
}

int FileReplacement::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

// Renames `from` to `to`; where `to` did not exist when the replacement began,
// a file of that name made since by another user is not replaced: EEXIST.
int RenameInto(const std::string& from, const std::string& to, bool existed) {
  if (!existed) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) return errno;
    // Made since (or a file system without RENAME_NOREPLACE): the name's owner decides.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 && st.st_uid != ::geteuid()) return EEXIST;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int FolderFlush(const std::string& folder) {
  // A file system that cannot flush a folder (EINVAL) has nothing to flush.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int err = folderSync(dir) != 0 && errno != EINVAL ? errno : 0;
  ::close(dir);
  return err;
}

int FileReplacement::Commit(FolderFlushBatch* batch) {
  if (fd_ < 0) return EBADF;
  auto fail = [this](int err) {
    Discard();
    return err;
  };
  if (fileSync(fd_) != 0) return fail(errno);
  // The descriptor (and with it the lock) is kept until the name is gone, so
  // that no cleanup takes the file between the flush and the rename.
  if (const int err = RenameInto(temp_, path_, existed_)) return fail(err);
  temp_.clear();
  const int fd = fd_;
  fd_ = -1;
  int err = ::close(fd) != 0 ? errno : 0;
  // The new name itself must reach the disk, or a power cut may bring the old
  // file back after the save was reported done; in a batch that is done once
  // for all its files, at its end.
  if (batch != nullptr) {
    batch->Add(FolderPart(path_), path_);
  } else if (const int flushed = FolderFlush(FolderPart(path_)); err == 0) {
    err = flushed;
  }
  failedAfterRename_ = err != 0;
  return err;
}

void FolderFlushBatch::Add(const std::string& folder, const std::string& path) {
  for (const auto& [f, p] : folders_)
    if (f == folder) return;
  folders_.emplace_back(folder, path);
}

int FolderFlushBatch::Finish() {
  int first = 0;
  failedPath_.clear();
  for (const auto& [folder, path] : folders_) {
    const int err = FolderFlush(folder);
    if (err != 0 && first == 0) {
      first = err;
      failedPath_ = path;
    }
  }
  folders_.clear();
  return first;
}

FolderFlushBatch::~FolderFlushBatch() {
  // A batch left without Finish() (its run ended by an error) still flushes
  // what was renamed: the files are in place either way.
  static_cast<void>(Finish());
}

int RemoveOwnFile(const std::string& path) {
  const std::string folder = FolderPart(path);
  const std::string name = path.substr(folder.size());
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno;
  struct stat st {};
  int err = 0;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (st.st_uid != ::geteuid()) {
    err = EPERM;
  } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
    err = errno;
  }
  ::close(dirFd);
  return err;
}

int ReplaceFile(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacement file;
  if (const int err = file.Begin(path)) return err;
  if (const int err = file.Write(bytes)) return err;
  return file.Commit();
}

}  // namespace mbr
