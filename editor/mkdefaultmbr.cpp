// Writes orvane's default image: the geometry header of a large disk as a BIOS
// reports it (1024 cylinders, 255 heads, 63 sectors per track, 512 bytes per
// sector), an MBR sector with no boot code and an empty partition table, and the
// boot signature 0x55 0xAA. Run by the build; the image lands beside the program.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "mbrimage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  std::array<uint8_t, mbr::kSectorSize> sector{};
  sector[510] = 0x55;
  sector[511] = 0xAA;
  const mbr::MbrImage image = mbr::MbrImage::FromParts(mbr::DiskGeometry{1024, 255, 63, 512}, sector);

  const std::string target = argv[1];
  const std::string temp = target + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "%s: %s\n", temp.c_str(), std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(image.Bytes().data(), 1, image.Bytes().size(), f) == image.Bytes().size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s\n", target.c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
