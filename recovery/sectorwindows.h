// The search's view of the disk: sectors handed out of a few blocks, each
// read with one system call as the search asks for it (the first 8 KiB of a
// place where a partition may begin, the 32 KiB of a mark deeper in), so a
// search that moves forward reads the disk in order. Blocks that lie in a
// hole of an image file are zeros without a read. Told where the search goes
// next (SetPlacesAhead), each read on a disk without holes also asks the disk
// to fetch the places ahead, so that the disk works while the search looks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "bios/biosdisk.h"
#include "bios/geometry.h"

namespace dos {

// Where the search reads from.
struct BlockSource {
  // `count` sectors from `lba` into `out`; false when any of them could not be read.
  std::function<bool(uint64_t lba, uint32_t count, uint8_t* out)> Read;
  // The run of sectors from `lba` on that may hold data; the sectors before
  // it read as zeros (the holes of an image file). Empty: every sector may.
  std::function<DataRun(uint64_t lba)> DataFrom;
  // Advice that `count` sectors from `lba` will be read soon. Empty: none.
  std::function<void(uint64_t lba, uint32_t count)> WillRead;
};

class SectorWindows {
 public:
  // `readError` is told each sector that could not be read, once;
  // `blockRead` each block read from the disk, with its first sector, for a
  // look at every sector that was read.
  SectorWindows(BlockSource source, uint64_t sectors, std::function<void(uint64_t lba)> readError,
                std::function<void(uint64_t first, uint32_t count, const uint8_t* bytes)> blockRead);

  // The sector's 512 bytes, or nullptr when it could not be read or lies at
  // or beyond the disk's end. Valid until the next call.
  const uint8_t* Sector(uint64_t lba);
  // `count` sectors from `lba` in one piece. Empty when one cannot be read.
  std::span<const uint8_t> Sectors(uint64_t lba, uint32_t count);
  bool Read(uint64_t lba, SectorBuffer& out);

  // The first sector at or after `lba` that may hold data (the disk's size: none).
  uint64_t NextData(uint64_t lba) const;

  // The search's view of a BIOS disk: runs of sectors and the data runs of
  // an image with the extensions, else sector by sector as the BIOS reads.
  static BlockSource OfBiosDisk(BiosDisk& disk, const DriveGeometry& drive);

  uint64_t Reads() const { return reads_; }

  // The first place at or after a sector where the search will look; the
  // first sectors of the next few are fetched ahead of it (BlockSource::WillRead).
  void SetPlacesAhead(std::function<uint64_t(uint64_t from)> next) { placesAhead_ = std::move(next); }

 private:
  struct Window {
    uint64_t first = UINT64_MAX;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;  // as large as the largest block it held
    std::vector<bool> readable;
    bool allReadable = true;
    uint64_t used = 0;  // when it was last handed out, for the one to reuse
  };
  // The block that holds sectors [lba, lba + count), read when none does.
  Window& Load(uint64_t lba, uint32_t count);
  // Advises the places after `lba` that are not advised yet.
  void FetchAhead(uint64_t lba);

  BlockSource source_;
  uint64_t sectors_;
  std::function<void(uint64_t)> readError_;
  std::function<void(uint64_t, uint32_t, const uint8_t*)> blockRead_;
  std::vector<Window> windows_;
  mutable uint64_t runAsked_ = UINT64_MAX;  // the last data run told, for the places after it
  mutable DataRun run_;
  uint64_t clock_ = 0;
  uint64_t reads_ = 0;
  std::function<uint64_t(uint64_t)> placesAhead_;
  std::deque<uint64_t> advised_;  // the places advised, in order, not yet passed
  std::optional<bool> withoutHoles_;  // known at the first advice
  std::array<uint64_t, 64> told_{};  // the sectors whose read errors were told last, so a block read again
  std::size_t toldNext_ = 0;         // tells them once
};

}  // namespace dos
