/*
 * Builds raw disk images and partition table entries for tests. The image writer sets the file's
 * full length first and then places the given sectors at their byte offsets; the entry encoder
 * turns a linear sector range into cylinder, head and sector addresses. File errors leave as
 * exceptions that begin with the path.
 */
#include "boot/tests/bootdisk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace boottest {

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  throw std::runtime_error(path + ": " + std::strerror(error));
}

// The CHS address of an LBA: c = lba / (heads * spt), h = (lba / spt) mod heads,
// s = lba mod spt + 1.
void SetAddress(int32_t& cyl, int32_t& head, int32_t& sector, uint32_t lba, int heads, int spt) {
  // With 16 heads and 63 sectors per track, LBA 2048 gives cylinder 2, head 0, sector 33.
  cyl = static_cast<int32_t>(lba / (static_cast<uint32_t>(heads) * spt));
  head = static_cast<int32_t>((lba / spt) % heads);
  sector = static_cast<int32_t>(lba % spt + 1);
}

}  // namespace

void WriteDiskImage(const std::string& path, uint64_t sectorCount, const std::map<uint64_t, Sector>& sectors) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(path, errno);
  // The caller's errno is copied into `error` before close() runs, so close() cannot replace the
  // reported reason.
  auto failClosing = [&](int error) {
    ::close(fd);
    Fail(path, error);
  };
  if (::ftruncate(fd, static_cast<off_t>(sectorCount * mbr::kSectorSize)) != 0) failClosing(errno);
  for (const auto& [lba, bytes] : sectors) {
    // Checked before writing, since pwrite past the end would lengthen the image. Sectors with
    // lower LBAs are already in the file by then.
    if (lba >= sectorCount) failClosing(EINVAL);
    const off_t at = static_cast<off_t>(lba * mbr::kSectorSize);
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) failClosing(errno);
  }
  if (::close(fd) != 0) Fail(path, errno);
}

std::string ReadFileBytes(const std::string& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    throw std::runtime_error(path + ": cannot read " + std::to_string(size) + " bytes");
  }
  return bytes;
}

mbr::EntryBytes EncodePartition(const TestPartition& part, int heads, int sectorsPerTrack) {
  mbr::PartitionRow row;
  row.Active = part.bootFlag == 0x80;
  row.PartType = part.type;
  SetAddress(row.StartCyl, row.StartHead, row.StartSector, part.firstSector, heads, sectorsPerTrack);
  // The end address is that of the last sector inside the partition: first 63 and count 100 end at
  // LBA 162.
  SetAddress(row.EndCyl, row.EndHead, row.EndSector, part.firstSector + part.sectorCount - 1, heads,
             sectorsPerTrack);
  mbr::EntryBytes entry = mbr::EncodeRow(row, part.firstSector, part.sectorCount);
  // The codec writes only 0x00 or 0x80; other flags are set by hand.
  entry[0] = part.bootFlag;
  return entry;
}

}  // namespace boottest
