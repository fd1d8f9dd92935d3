// The plan of the recovered table over arbitrary finds, as the search could
// give them: file systems anywhere (overlapping ones too), chains with
// logical partitions anywhere after their first EBR, a present MBR, a disk of
// any size up to and beyond 2^32 sectors. Checked: at most four entries and
// one extended entry, none overlapping or past the disk's end; every
// logical partition inside the extended one, no sector used twice, each EBR
// walks to the next, no start listed twice; every find accounted for; a
// file system that records its size gets exactly that, or a present entry's
// that agrees, kept byte for byte. Then the boot repairs over a disk whose
// every sector is the input's bytes.
// Input layout:
//   byte 0       bit 0: a present MBR follows; bit 1: the search was interrupted;
//                bit 2: the disk reaches beyond 2^32 sectors
//   bytes 1-4    the disk's size in sectors (little-endian, at least 1)
//   [64 bytes    with bit 0: the present MBR's four entries]
//   then records of 9 bytes: a kind byte (low 3 bits 0-6: a file system,
//                bit 3 set: one that records no size; 7: a chain of
//                (kind >> 3) + 1 logical partitions), a distance
//                from the find before and a size (both little-endian, 4 bytes);
//                a chain takes a further 8 bytes per logical partition: the
//                distance of its EBR from the one before and its start after it
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mbr/ebrchain.h"
#include "mbr/mbrimage.h"
#include "mbr/partitiontypes.h"
#include "recovery/bootrepair.h"
#include "recovery/recoveredsectors.h"
#include "recovery/recoveryplan.h"
#include "recovery/recoveryreport.h"
#include "testkit/fuzzcheck.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Has(std::size_t n) const { return at_ + n <= size_; }
  uint8_t Byte() { return Has(1) ? data_[at_++] : 0; }
  uint32_t Le32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr uint64_t kLba = uint64_t{1} << 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  const uint8_t flags = in.Byte();
  dos::SearchOutcome outcome;
  outcome.DiskSectors = std::max<uint64_t>(in.Le32(), 1) + ((flags & 4) ? kLba : 0);
  outcome.Interrupted = (flags & 2) != 0;
  const uint64_t end = std::min(outcome.DiskSectors, kLba);
  std::optional<dos::SectorBuffer> present;
  if (flags & 1) {
    dos::SectorBuffer s{};
    for (std::size_t i = mbr::kTableOffset; i < 510; ++i) s[i] = in.Byte();
    present = s;
  }
  // The search gives finds by start, each inside the disk.
  uint64_t cursor = 1;
  while (in.Has(9) && outcome.Found.size() < 4096) {
    const uint8_t kind = in.Byte();
    const uint64_t start = cursor + in.Le32() % 65536;
    const uint64_t sectors = in.Le32() % (1u << 22) + 1;
    dos::FoundPartition f;
    f.Start = static_cast<uint32_t>(start);
    if ((kind & 7) != 7) {
      if (start + sectors > end) break;
      f.Kind = static_cast<dos::FsKind>(kind & 7);
      f.Sectors = sectors;
      f.SizeRecorded = (kind & 8) == 0;
    } else {
      f.Kind = dos::FsKind::Extended;
      uint64_t table = start;
      uint64_t reach = start + 1;
      for (int n = (kind >> 3) + 1; n > 0 && in.Has(8); --n) {
        if (!f.Logical.empty()) table += in.Le32() % 65536 + 1;
        const uint64_t first = table + in.Le32() % 4096 + 1;
        const uint64_t logicalSectors = sectors / (kind >> 3 | 1);
        if (first + logicalSectors > end) break;
        f.Logical.push_back(dos::FoundLogical{static_cast<uint32_t>(table), static_cast<uint32_t>(first),
                                              static_cast<uint32_t>(logicalSectors), 0x83, dos::FsKind::Ext4, {}, {}});
        reach = std::max(reach, first + logicalSectors);
      }
      if (f.Logical.empty()) break;
      f.Sectors = reach - start;
    }
    outcome.Found.push_back(f);
    cursor = start;
  }

  const mbr::DiskGeometry geometry{1024, 255, 63, 512};
  const dos::RecoveryPlan plan = dos::PlanRecoveredTable(outcome, geometry, present);
  CHECK(plan.Entries() <= mbr::kEntryCount);
  CHECK(plan.TakenCount <= plan.FoundCount && plan.FoundCount <= outcome.Found.size());
  std::vector<std::pair<uint64_t, uint64_t>> used;  // sectors of partitions and EBRs
  std::set<uint32_t> starts;
  int extended = 0;
  for (const dos::PlannedPartition& p : plan.Partitions) {
    if (p.Entry == 0) continue;
    CHECK(p.Sectors > 0 && p.Start >= 1 && uint64_t{p.Start} + p.Sectors <= end);
    if (&p == plan.Extended()) {
      ++extended;
      continue;
    }
    CHECK(starts.insert(p.Start).second);
    used.emplace_back(p.Start, uint64_t{p.Start} + p.Sectors);
    if (p.Size == dos::PlannedPartition::SizeFrom::FileSystem && !p.Listed) CHECK(p.Sectors == p.Found.Sectors);
    if (p.Size == dos::PlannedPartition::SizeFrom::Table) CHECK(p.Sectors > p.Found.Sectors && p.InMbr);
    if (p.PresentBytes) CHECK(present && *p.PresentBytes == mbr::SectorEntry(*present, p.PresentNumber));
  }
  CHECK(extended <= 1);
  if (const dos::PlannedPartition* e = plan.Extended()) {
    const auto chain = dos::RecoveredChain(plan, geometry, 0);
    CHECK(chain && chain->Records.size() == e->Found.Logical.size());
    CHECK(!e->Found.Logical.empty() && e->Found.Logical.size() <= mbr::kMaxChainLinks);
    CHECK(e->Found.Logical.front().Table == e->Start);
    for (const dos::FoundLogical& l : e->Found.Logical) {
      CHECK(l.Table >= e->Start && l.Table < l.Start);
      CHECK(uint64_t{l.Start} + l.Sectors <= uint64_t{e->Start} + e->Sectors);
      CHECK(starts.insert(l.Start).second);
      used.emplace_back(l.Table, uint64_t{l.Table} + 1);
      used.emplace_back(l.Start, uint64_t{l.Start} + l.Sectors);
    }
    std::map<uint64_t, mbr::SectorBytes> disk;
    for (const mbr::ChainLink& record : chain->Records) disk[record.Table] = record.Sector;
    const mbr::WalkedChain walked = mbr::WalkEbrChain(
        [&](uint64_t lba, mbr::SectorBytes& s) {
          const auto at = disk.find(lba);
          s = at == disk.end() ? mbr::SectorBytes{} : at->second;
          return true;
        },
        e->Start, e->Sectors);
    CHECK(walked.Stop == mbr::ChainStop::End && walked.Logical.size() == e->Found.Logical.size());
    for (std::size_t i = 0; i < walked.Logical.size(); ++i)
      CHECK(walked.Logical[i].Start == e->Found.Logical[i].Start &&
            walked.Logical[i].Sectors == e->Found.Logical[i].Sectors);
  }
  std::sort(used.begin(), used.end());
  for (std::size_t i = 1; i < used.size(); ++i) CHECK(used[i - 1].second <= used[i].first);

  dos::ScanReport report([](const std::string& line) { CHECK(line.find('\n') == std::string::npos); });
  dos::ReportRecovery(report, outcome, plan);

  // Each record puts back a sector of its volume's boot region from a backup of the same bytes.
  const dos::BootRepairs repairs = dos::FindBootRepairs(outcome, plan, [&](uint64_t lba, dos::SectorBuffer& s) {
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = data[(lba + i) % size];
    return lba % 7 != 3;
  });
  for (const mbr::BootRepair& r : repairs.Records) {
    CHECK(r.Target >= r.VolumeStart && r.Target - r.VolumeStart < 12 && r.Backup != r.Target);
    for (std::size_t i = 0; i < r.Sector.size(); ++i) CHECK(r.Sector[i] == data[(r.Backup + i) % size]);
  }
  return 0;
}
