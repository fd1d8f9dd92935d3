#include "recovery/sectorwindows.h"

#include <algorithm>
#include <cstring>

namespace dos {

namespace {

// Eight blocks: the one the search stands in and those of the marks deeper
// in (up to 160 KiB), also where the disk is read sector by sector.
constexpr std::size_t kWindows = 8;

// Fetched ahead: this many places, each from the sector before it over the
// 160 KiB where the recognisers look.
constexpr std::size_t kPlacesAhead = 32;
constexpr uint32_t kPlaceSectors = 320;

}  // namespace

SectorWindows::SectorWindows(BlockSource source, uint64_t sectors, std::function<void(uint64_t)> readError,
                             std::function<void(uint64_t, uint32_t, const uint8_t*)> blockRead)
    : source_(std::move(source)),
      sectors_(sectors),
      readError_(std::move(readError)),
      blockRead_(std::move(blockRead)),
      windows_(kWindows) {
}

uint64_t SectorWindows::NextData(uint64_t lba) const {
  if (lba >= sectors_) return sectors_;
  if (!source_.DataFrom) return lba;
  // One question of the disk answers for every place up to the end of its run.
  if (runAsked_ > lba || lba >= run_.End) {
    runAsked_ = lba;
    run_ = source_.DataFrom(lba);
    if (run_.End <= run_.First) run_.End = run_.First + 1;
  }
  return std::min(std::max(run_.First, lba), sectors_);
}

BlockSource SectorWindows::OfBiosDisk(BiosDisk& disk, const DriveGeometry& drive) {
  BlockSource source;
  if (!drive.Extensions) {
    source.Read = [&disk, drive](uint64_t lba, uint32_t count, uint8_t* out) {
      SectorBuffer sector;
      for (uint32_t i = 0; i < count; ++i) {
        if (lba + i > UINT32_MAX || !ReadSector(disk, drive, static_cast<uint32_t>(lba + i), sector)) return false;
        std::copy(sector.begin(), sector.end(), out + std::size_t{i} * kSectorBytes);
      }
      return true;
    };
    return source;
  }
  const uint8_t number = drive.Drive;
  source.Read = [&disk, number](uint64_t lba, uint32_t count, uint8_t* out) {
    return disk.ReadSectorsLba(number, lba, count, out);
  };
  source.DataFrom = [&disk, number](uint64_t lba) { return disk.DataFrom(number, lba); };
  source.WillRead = [&disk, number](uint64_t lba, uint32_t count) { disk.WillRead(number, lba, count); };
  return source;
}

void SectorWindows::FetchAhead(uint64_t lba) {
  if (!placesAhead_ || !source_.WillRead) return;
  // Only a disk without holes: in an image file with holes the places that
  // hold data are few, and the advice would cost more than it saves.
  if (!withoutHoles_) {
    const DataRun all = source_.DataFrom ? source_.DataFrom(0) : DataRun{0, UINT64_MAX};
    withoutHoles_ = all.First == 0 && all.End >= sectors_;
  }
  if (!*withoutHoles_) return;
  while (!advised_.empty() && advised_.front() + kPlaceSectors <= lba) advised_.pop_front();
  uint64_t from = advised_.empty() ? lba + 1 : std::max(advised_.back(), lba) + 1;
  while (advised_.size() < kPlacesAhead) {
    const uint64_t place = placesAhead_(from);
    if (place <= lba || place >= sectors_) return;
    const uint64_t first = place - 1;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kPlaceSectors, sectors_ - first));
    source_.WillRead(first, count);
    advised_.push_back(place);
    from = place + 1;
  }
}

SectorWindows::Window& SectorWindows::Load(uint64_t lba, uint32_t count) {
  for (Window& w : windows_) {
    if (w.first != UINT64_MAX && lba >= w.first && lba - w.first + count <= w.count) {
      w.used = ++clock_;
      return w;
    }
  }
  Window& w = *std::min_element(windows_.begin(), windows_.end(),
                                [](const Window& a, const Window& b) { return a.used < b.used; });
  const uint64_t first = lba;
  w.first = first;
  w.count = count;
  w.used = ++clock_;
  if (w.bytes.size() < std::size_t{count} * kSectorBytes) w.bytes.resize(std::size_t{count} * kSectorBytes);
  w.readable.assign(w.count, true);
  w.allReadable = true;
  // A block that lies wholly in a hole is zeros: nothing to read.
  if (NextData(first) >= first + w.count) {
    std::fill_n(w.bytes.begin(), std::size_t{count} * kSectorBytes, uint8_t{0});
    return w;
  }
  ++reads_;
  FetchAhead(first);
  if (!source_.Read(first, w.count, w.bytes.data())) {
    // Sector by sector, so only the sectors that fail are lost.
    for (uint32_t i = 0; i < w.count; ++i) {
      uint8_t* at = w.bytes.data() + std::size_t{i} * kSectorBytes;
      if (w.count > 1) {
        ++reads_;
        if (source_.Read(first + i, 1, at)) continue;
      }
      std::memset(at, 0, kSectorBytes);
      w.readable[i] = false;
      w.allReadable = false;
      // A block read again (it was reused in between) tells its errors only once.
      const uint64_t lba = first + i + 1;  // 0 marks a free place
      if (std::find(told_.begin(), told_.end(), lba) != told_.end()) continue;
      told_[toldNext_] = lba;
      toldNext_ = (toldNext_ + 1) % told_.size();
      if (readError_) readError_(first + i);
    }
  }
  if (blockRead_) blockRead_(first, w.count, w.bytes.data());
  return w;
}

const uint8_t* SectorWindows::Sector(uint64_t lba) {
  const std::span<const uint8_t> bytes = Sectors(lba, 1);
  return bytes.empty() ? nullptr : bytes.data();
}

std::span<const uint8_t> SectorWindows::Sectors(uint64_t lba, uint32_t count) {
  if (count == 0 || lba >= sectors_ || count > sectors_ - lba) return {};
  const Window& w = Load(lba, count);
  const uint64_t i = lba - w.first;
  const auto from = w.readable.begin() + static_cast<std::ptrdiff_t>(i);
  if (!w.allReadable && std::find(from, from + count, false) != from + count) return {};
  return std::span<const uint8_t>(w.bytes.data() + i * kSectorBytes, std::size_t{count} * kSectorBytes);
}

bool SectorWindows::Read(uint64_t lba, SectorBuffer& out) {
  const uint8_t* at = Sector(lba);
  if (!at) return false;
  std::memcpy(out.data(), at, kSectorBytes);
  return true;
}

}  // namespace dos
