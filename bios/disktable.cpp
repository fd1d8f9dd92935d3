/*
 * Serves the BIOS disk calls from image files and block devices. A table comes from a
 * colon-separated string or from /sys/block, and the constructor turns each entry into per-drive
 * state. The services that touch a disk go through Open, which opens and measures it on first use
 * and keeps descriptor, size and logical geometry for later calls. Single-sector CHS and LBA
 * requests then meet in ReadAt and WriteAt, so the failure settings act alike on both. Written
 * sectors are listed until FlushDisk has run fsync, so a deferred write needs a later Flush or
 * flushing write to be known durable.
 */
#include "bios/disktable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace dos {

namespace {

// Gives one part more than there are separators, so empty parts survive: "a::b" yields "a", "" and
// "b", and an empty string yields one empty part. Callers can therefore use front() unchecked. The
// views point into the argument's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Accepts only plain decimal digits filling the whole text: from_chars takes no leading space or
// sign here, the end check refuses a tail as in "63x", and a value beyond 64 bits comes back as an
// error instead of wrapping.
std::optional<uint64_t> Number(std::string_view text, uint64_t low, uint64_t high) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
    return std::nullopt;
  return v;
}

// One setting into the entry; an error text when it is malformed.
std::string ApplySetting(std::string_view setting, DiskEntry& e) {
  const auto eq = setting.find('=');
  const std::string_view key = setting.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : setting.substr(eq + 1);
  // Tells "noext" from "noext=": the second has an empty value and is refused for a flag.
  const bool hasValue = eq != std::string_view::npos;
  const std::string name(key);
  const std::pair<std::string_view, bool DiskEntry::*> flags[] = {
      {"noext", &DiskEntry::NoExtensions},  {"readonly", &DiskEntry::ReadOnly},
      {"failwrite", &DiskEntry::FailWrite}, {"dropwrite", &DiskEntry::DropWrite},
      {"failparams", &DiskEntry::FailParams},
  };
  for (const auto& [flag, field] : flags) {
    if (key != flag) continue;
    if (hasValue) return "setting \"" + name + "\" takes no value";
    e.*field = true;
    return {};
  }
  if (key == "heads" || key == "sectors") {
    // 63 is the most that the six sector bits of CL can hold. Zero is refused because forced
    // values become divisors when the cylinders are derived.
    const uint64_t high = key == "heads" ? 255 : 63;
    const auto v = hasValue ? Number(value, 1, high) : std::nullopt;
    if (!v) return name + "= needs a number from 1 to " + std::to_string(high);
    auto& field = key == "heads" ? e.Forced.Heads : e.Forced.SectorsPerTrack;
    if (field) return name + "= is given twice";
    field = static_cast<uint16_t>(*v);
    return {};
  }
  if (key == "badsector") {
    const auto v = hasValue ? Number(value, 0, UINT32_MAX) : std::nullopt;
    if (!v) return "badsector= needs a sector number from 0 to 4294967295";
    // The set absorbs a repeated number and stays sorted, which the lower_bound in ReadSectorsLba
    // depends on.
    e.BadSectors.insert(*v);
    return {};
  }
  return "unknown setting \"" + std::string(setting) + "\"";
}

}  // namespace

// Stops at the first faulty entry and clears the list, so a caller never gets part of a table.
// "a.img,noext:b.img,heads=16" gives drives 0x80 and 0x81. A path cannot contain ':' or ',' since
// nothing escapes them.
DiskTableResult ParseDiskTable(std::string_view value) {
  DiskTableResult result;
  if (value.empty()) {
    result.Error = "BIOS_DISKS is set but empty";
    return result;
  }
  int index = 0;
  for (const std::string_view text : Split(value, ':')) {
    const std::string where = "BIOS_DISKS entry " + std::to_string(index) + " \"" + std::string(text) + "\": ";
    const auto fields = Split(text, ',');
    DiskEntry e;
    e.Path = std::string(fields.front());
    if (e.Path.empty()) {
      result.Error = where + "no path to a disk image or device";
      result.Entries.clear();
      return result;
    }
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const std::string fault = ApplySetting(fields[i], e);
      if (!fault.empty()) {
        result.Error = where + fault;
        result.Entries.clear();
        return result;
      }
    }
    result.Entries.push_back(std::move(e));
    ++index;
  }
  return result;
}

std::vector<DiskEntry> SystemDisks() {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir("/sys/block")) {
    while (const dirent* d = ::readdir(dir)) {
      const std::string n = d->d_name;
      if (n.empty() || n[0] == '.') continue;
      static const char* const kSkipped[] = {"loop", "ram", "zram", "sr", "fd"};
      // rfind from position 0 is a prefix test, so "sr" skips sr0 and sr1 but not a name with "sr"
      // further in.
      if (std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char* p) { return n.rfind(p, 0) == 0; }))
        continue;
      names.push_back(n);
    }
    ::closedir(dir);
  }
  // readdir promises no order, yet the position decides the drive number. The order is by
  // character, so sda, sdaa, sdb become 0x80, 0x81, 0x82.
  std::sort(names.begin(), names.end());
  std::vector<DiskEntry> entries;
  for (const auto& n : names) {
    DiskEntry e;
    e.Path = "/dev/" + n;
    entries.push_back(std::move(e));
  }
  return entries;
}

DiskTableResult DiskTableFromEnvironment() {
  // A variable that is set but empty or malformed ends in an error, not in a fallback to the
  // machine's real disks.
  if (const char* v = std::getenv("BIOS_DISKS")) return ParseDiskTable(v);
  DiskTableResult r;
  r.Entries = SystemDisks();
  return r;
}

// Opens nothing yet. The list never changes size afterwards, so the pointers that Open hands out
// stay valid for the object's life.
DiskTableBios::DiskTableBios(std::vector<DiskEntry> entries, std::function<void(const std::string&)> diagnostics)
    : diagnostics_(std::move(diagnostics)) {
  for (auto& e : entries) {
    Disk d;
    d.entry = std::move(e);
    disks_.push_back(std::move(d));
  }
}

// Closes without fsync, so the outcome of deferred writes is known only through an earlier Flush.
DiskTableBios::~DiskTableBios() {
  for (auto& d : disks_)
    if (d.fd >= 0) ::close(d.fd);
}

DiskTableBios::Disk* DiskTableBios::Open(uint8_t drive) {
  if (drive < 0x80 || static_cast<std::size_t>(drive - 0x80) >= disks_.size()) {
    // The BIOS only fails; the user learns why once.
    if (diagnostics_ && !missingReported_) {
      char number[8];
      std::snprintf(number, sizeof number, "0x%02X", drive);
      diagnostics_("no disk at BIOS drive " + std::string(number) + ": the disk table has " +
                   std::to_string(disks_.size()) + (disks_.size() == 1 ? " disk" : " disks"));
      missingReported_ = true;
    }
    return nullptr;
  }
  Disk& d = disks_[drive - 0x80u];
  if (!d.opened) {
    // Set before the attempt, so a failed open is neither retried nor reported again: later calls
    // find fd at -1 and get nullptr.
    d.opened = true;
    // Without O_NONBLOCK a FIFO would wait here for a writer.
    d.fd = ::open(d.entry.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (d.fd < 0) {
      if (diagnostics_) diagnostics_("cannot open " + d.entry.Path + ": " + std::strerror(errno));
      return nullptr;
    }
    // Only an image file or a block device holds sectors; a folder would
    // otherwise measure as a disk of whatever size its seek end reports.
    struct stat st{};
    if (::fstat(d.fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
      const std::string why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a disk image or block device";
      if (diagnostics_) diagnostics_("cannot open " + d.entry.Path + ": " + why);
      ::close(d.fd);
      d.fd = -1;
      return nullptr;
    }
    ::fcntl(d.fd, F_SETFL, ::fcntl(d.fd, F_GETFL) & ~O_NONBLOCK);
    d.regular = S_ISREG(st.st_mode);
    // Seeking to the end measures both kinds of disk, whereas st_size is of no use for a block
    // device. A trailing partial sector is dropped: 1,000,000 bytes make 1953 sectors. A failed
    // seek or an empty file gives 0, and every address then fails.
    const off_t size = ::lseek(d.fd, 0, SEEK_END);
    d.sectors = size > 0 ? static_cast<uint64_t>(size) / kSectorBytes : 0;
    d.logical = LogicalGeometryForSize(d.sectors, d.entry.Forced);
  }
  return d.fd >= 0 ? &d : nullptr;
}

// The reading descriptor is replaced only once the new one has passed the identity check, so a
// refused write leaves reads working.
bool DiskTableBios::OpenForWriting(Disk& d) {
  if (d.writable) return true;
  const int fd = ::open(d.entry.Path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (diagnostics_) diagnostics_("cannot write " + d.entry.Path + ": " + std::strerror(errno));
    return false;
  }
  // The path must still name the disk that was read and measured.
  struct stat was{}, now{};
  if (::fstat(d.fd, &was) != 0 || ::fstat(fd, &now) != 0 || was.st_dev != now.st_dev || was.st_ino != now.st_ino ||
      was.st_rdev != now.st_rdev) {
    ::close(fd);
    if (diagnostics_) diagnostics_("cannot write " + d.entry.Path + ": it no longer names the disk that was read");
    return false;
  }
  ::close(d.fd);
  d.fd = fd;
  d.writable = true;
  return true;
}

// Looks only at the first entry's setting and opens nothing. Another disk with its own noext still
// fails its LBA calls, whatever this returned.
uint16_t DiskTableBios::ExtensionsPresent() {
  // The check is always made for the first hard disk, whatever disk is used.
  return !disks_.empty() && !disks_.front().entry.NoExtensions ? 0xAA55 : 0x55AA;
}

bool DiskTableBios::ReadExtendedParameters(uint8_t drive, ExtendedDriveParameters& params) {
  const Disk* d = Open(drive);
  // Forced heads and sectors play no part below; they alter only the logical geometry of service
  // 0x08.
  if (!d || d->entry.NoExtensions || d->entry.FailParams) return false;
  params = ExtendedParametersForSize(d->sectors);
  return true;
}

bool DiskTableBios::ReadLegacyParameters(uint8_t drive, LegacyDriveParameters& params) {
  const Disk* d = Open(drive);
  // NoExtensions is not tested, because this service and the CHS ones remain when the extensions
  // are absent.
  if (!d || d->entry.FailParams) return false;
  params = LegacyParametersFor(d->logical);
  return true;
}

bool DiskTableBios::ReadAt(Disk& d, uint64_t lba, SectorBuffer& buffer) {
  // Bad sectors affect reads only; WriteAt does not consult them.
  if (lba >= d.sectors || d.entry.BadSectors.count(lba)) return false;
  return ReadRun(d, lba, kSectorBytes, buffer.data());
}

bool DiskTableBios::ReadRun(Disk& d, uint64_t lba, std::size_t bytes, uint8_t* buffer) {
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::pread(d.fd, buffer + got, bytes - got, static_cast<off_t>(lba * kSectorBytes + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for instance an image shortened since it was measured. The
    // buffer may be partly filled by then.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool DiskTableBios::ReadSectorsLba(uint8_t drive, uint64_t lba, uint32_t count, uint8_t* buffer) {
  Disk* d = Open(drive);
  // Comparing count with the sectors left avoids an overflowing sum: of 100 sectors, lba 98 leaves
  // 2, so a count of 3 fails. The lba test must come first or the subtraction would wrap.
  if (!d || d->entry.NoExtensions || count == 0 || lba >= d->sectors || count > d->sectors - lba) return false;
  // A bad sector of the table fails the run that holds it, as a disk's would.
  const auto bad = d->entry.BadSectors.lower_bound(lba);
  if (bad != d->entry.BadSectors.end() && *bad < lba + count) return false;
  return ReadRun(*d, lba, std::size_t{count} * kSectorBytes, buffer);
}

DataRun DiskTableBios::DataFrom(uint8_t drive, uint64_t lba) {
  Disk* d = Open(drive);
  if (!d || !d->regular || lba >= d->sectors) return DataRun{lba, UINT64_MAX};
  const off_t from = static_cast<off_t>(lba * kSectorBytes);
  // Errors other than ENXIO make everything from lba count as data, which costs reads but skips
  // nothing. Moving the file offset is harmless, as reads and writes pass their own.
  const off_t data = ::lseek(d->fd, from, SEEK_DATA);
  // No data after `from`: the rest of the file is a hole.
  if (data < 0) return errno == ENXIO ? DataRun{d->sectors, UINT64_MAX} : DataRun{lba, UINT64_MAX};
  const off_t hole = ::lseek(d->fd, data, SEEK_HOLE);
  // Rounds outward so that a partly filled sector counts as data: bytes 10,000 to 20,000 give
  // First 19 and End 40.
  const uint64_t first = static_cast<uint64_t>(data) / kSectorBytes;
  const uint64_t end = hole < 0 ? UINT64_MAX : (static_cast<uint64_t>(hole) + kSectorBytes - 1) / kSectorBytes;
  return DataRun{std::max(first, lba), end};
}

void DiskTableBios::WillRead(uint8_t drive, uint64_t lba, uint32_t count) {
  Disk* d = Open(drive);
  if (!d || lba >= d->sectors) return;
  const uint64_t sectors = std::min<uint64_t>(count, d->sectors - lba);
  // Advice: a failure changes nothing but the speed.
  static_cast<void>(::posix_fadvise(d->fd, static_cast<off_t>(lba * kSectorBytes),
                                    static_cast<off_t>(sectors * kSectorBytes), POSIX_FADV_WILLNEED));
}

std::string DiskTableBios::DiskName(uint8_t drive) {
  // Repeats the range test of Open instead of calling it, so asking for a name neither opens the
  // device nor reports a missing drive.
  if (drive < 0x80 || static_cast<std::size_t>(drive - 0x80) >= disks_.size()) return {};
  return disks_[drive - 0x80u].entry.Path;
}

bool DiskTableBios::ReadSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, SectorBuffer& buffer) {
  Disk* d = Open(drive);
  if (!d) return false;
  // Uses the geometry that service 0x08 reports, so both sides agree on the sector: with 255 heads
  // and 63 sectors, 1/0/1 is LBA 16065.
  const auto lba = ChsRegistersToLba(d->logical, d->sectors, c, h, s);
  return lba && ReadAt(*d, *lba, buffer);
}

bool DiskTableBios::WriteSectorChs(uint8_t drive, uint16_t c, uint8_t h, uint8_t s, const SectorBuffer& buffer) {
  Disk* d = Open(drive);
  if (!d) return false;
  const auto lba = ChsRegistersToLba(d->logical, d->sectors, c, h, s);
  return lba && WriteAt(*d, *lba, buffer);
}

bool DiskTableBios::WriteSectorLba(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) {
  Disk* d = Open(drive);
  // WriteAt has no range test of its own, and a write past the end would make an image file grow.
  if (!d || d->entry.NoExtensions || lba >= d->sectors) return false;
  return WriteAt(*d, lba, buffer);
}

bool DiskTableBios::WriteSectorLbaDeferred(uint8_t drive, uint64_t lba, const SectorBuffer& buffer) {
  Disk* d = Open(drive);
  if (!d || d->entry.NoExtensions || lba >= d->sectors) return false;
  return WriteAt(*d, lba, buffer, true);
}

bool DiskTableBios::Flush(uint8_t drive) {
  Disk* d = Open(drive);
  if (!d) return false;
  return d->unflushed.empty() || FlushDisk(*d);
}

bool DiskTableBios::FlushDisk(Disk& d) {
  // Success means the sectors are on the device, not in a cache.
  if (::fsync(d.fd) != 0) {
    if (diagnostics_) diagnostics_("cannot flush " + d.entry.Path + ": " + std::strerror(errno));
    // Cleared on failure too, so the next Flush finds nothing pending and returns true; the caller
    // must act on this false.
    d.unflushed.clear();
    return false;
  }
  // The written sectors leave the page cache, so a read that checks them
  // asks the device instead of getting back what was handed to the system.
  for (const uint64_t at : d.unflushed)
    ::posix_fadvise(d.fd, static_cast<off_t>(at * kSectorBytes), kSectorBytes, POSIX_FADV_DONTNEED);
  d.unflushed.clear();
  return true;
}

bool DiskTableBios::WriteAt(Disk& d, uint64_t lba, const SectorBuffer& buffer, bool deferred) {
  // The settings are tested first, so a read-only disk is never opened for writing.
  if (d.entry.ReadOnly || d.entry.FailWrite || !OpenForWriting(d)) return false;
  if (d.entry.DropWrite) return true;  // a device that loses what it acknowledged
  std::size_t put = 0;
  while (put < kSectorBytes) {
    const ssize_t n = ::pwrite(d.fd, buffer.data() + put, kSectorBytes - put,
                               static_cast<off_t>(lba * kSectorBytes + put));
    if (n < 0 && errno == EINTR) continue;
    // A return of zero sets no errno, hence EIO in the message.
    if (n <= 0) {
      if (diagnostics_) diagnostics_("cannot write " + d.entry.Path + ": " + std::strerror(n < 0 ? errno : EIO));
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  // Noted before the flush, so that FlushDisk drops this sector from the cache as well.
  d.unflushed.push_back(lba);
  // A write that flushes takes every deferred one with it.
  return deferred || FlushDisk(d);
}

bool DiskTableBios::ReadSectorLba(uint8_t drive, uint64_t lba, SectorBuffer& buffer) {
  Disk* d = Open(drive);
  if (!d || d->entry.NoExtensions) return false;
  return ReadAt(*d, lba, buffer);
}

}  // namespace dos
