// Writes orvane's default image: the geometry header of a large disk as a BIOS
// reports it (1024 cylinders, 255 heads, 63 sectors per track, 512 bytes per
// sector), then an MBR sector with our boot program in its first bytes, a zero
// disk signature, an empty partition table and the boot signature 0x55 0xAA.
// Run by the build with the assembled boot program; the image lands beside
// the program.
#include <array>
#include <cstdio>
#include <cstring>

#include "mbr/fileopen.h"
#include "mbr/fileread.h"
#include "mbr/filereplace.h"
#include "mbr/mbrimage.h"

namespace {

// The boot program may fill the sector up to the disk signature at 440.
constexpr std::size_t kBootAreaSize = 440;

// Reads the boot program into the start of the sector; false with a message
// on standard error when it cannot be read or does not fit.
bool ReadBootProgram(const char* name, std::array<uint8_t, mbr::kSectorSize>& sector) {
  // One byte more than fits, to tell a program that is too long.
  const mbr::FileHead head = mbr::ReadFileHead(name, kBootAreaSize + 1);
  if (!head.Ok()) {
    std::fprintf(stderr, "%s: %s\n", name, head.NotRegular ? mbr::kNotRegularFileReason : std::strerror(head.Error));
    return false;
  }
  const std::size_t size = head.Bytes.size();
  if (size == 0) {
    std::fprintf(stderr, "%s: the boot program is empty\n", name);
    return false;
  }
  if (size > kBootAreaSize) {
    std::fprintf(stderr, "%s: the boot program is longer than the %zu bytes before the disk signature\n", name,
                 kBootAreaSize);
    return false;
  }
  std::memcpy(sector.data(), head.Bytes.data(), size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <boot program> <output file>\n", argv[0]);
    return 2;
  }
  std::array<uint8_t, mbr::kSectorSize> sector{};
  if (!ReadBootProgram(argv[1], sector)) return 1;
  mbr::SetBootSignature(sector);
  const mbr::MbrImage image = mbr::MbrImage::FromParts(mbr::DiskGeometry{1024, 255, 63, 512}, sector);

  if (const int err = mbr::ReplaceFile(argv[2], image.Bytes())) {
    std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(err));
    return 1;
  }
  return 0;
}
