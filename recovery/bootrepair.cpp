#include "recovery/bootrepair.h"

#include <algorithm>
#include <array>
#include <optional>

namespace dos {

namespace {

constexpr uint32_t kExfatRegion = 12;  // sectors of an exFAT boot region; the backup follows the main one
constexpr uint32_t kFat32Backup = 6;

struct Volume {
  FsKind Kind;
  uint64_t Start;
  uint64_t Sectors;  // its file system's, where known, else its partition's
};

std::optional<SectorBuffer> Read(const SectorRead& read, uint64_t lba) {
  SectorBuffer s{};
  if (!read(lba, s)) return std::nullopt;
  return s;
}

bool IsFsInfo(const SectorBuffer& s) {
  return mbr::GetLe32(&s[0]) == 0x41615252 && mbr::GetLe32(&s[484]) == 0x61417272 &&
         mbr::GetLe32(&s[508]) == 0xAA550000;
}

mbr::BootRepair Record(const Volume& v, mbr::RepairedVolume kind, uint64_t target, uint64_t backup,
                       const SectorBuffer& bytes) {
  mbr::BootRepair r;
  r.Target = target;
  r.Backup = backup;
  r.VolumeStart = v.Start;
  r.Kind = kind;
  std::copy(bytes.begin(), bytes.end(), r.Sector.begin());
  return r;
}

// NTFS keeps its backup in the last sector of the file system, which ends one sector before its partition does.
void RepairNtfs(const Volume& v, const SectorRead& read, std::vector<mbr::BootRepair>& out) {
  const std::optional<SectorBuffer> main = Read(read, v.Start);
  if (main) {
    const auto found = RecogniseBootSector(*main);
    if (found && found->Kind == FsKind::Ntfs) return;
  }
  const uint64_t backupAt = v.Start + v.Sectors - 1;
  const std::optional<SectorBuffer> backup = Read(read, backupAt);
  if (!backup) return;
  const auto found = RecogniseBootSector(*backup);
  if (!found || found->Kind != FsKind::Ntfs || found->Sectors != v.Sectors) return;
  out.push_back(Record(v, mbr::RepairedVolume::Ntfs, v.Start, backupAt, *backup));
}

// FAT32's boot sector and FS information sector have their copies at sectors 6 and 7.
void RepairFat32(const Volume& v, const SectorRead& read, std::vector<mbr::BootRepair>& out) {
  const std::optional<SectorBuffer> main = Read(read, v.Start);
  if (main) {
    const auto found = RecogniseBootSector(*main);
    if (found && found->Kind == FsKind::Fat32) return;
  }
  const std::optional<SectorBuffer> backup = Read(read, v.Start + kFat32Backup);
  if (!backup) return;
  const auto found = RecogniseFat32Backup(*backup);
  if (!found || found->Sectors > v.Sectors) return;
  out.push_back(Record(v, mbr::RepairedVolume::Fat32, v.Start, v.Start + kFat32Backup, *backup));
  const std::optional<SectorBuffer> info = Read(read, v.Start + 1);
  const std::optional<SectorBuffer> infoBackup = Read(read, v.Start + kFat32Backup + 1);
  if ((!info || !IsFsInfo(*info)) && infoBackup && IsFsInfo(*infoBackup))
    out.push_back(Record(v, mbr::RepairedVolume::Fat32, v.Start + 1, v.Start + kFat32Backup + 1, *infoBackup));
}

// A whole exFAT boot region: its first sector an exFAT boot sector within the
// partition, and its twelfth the checksum of the eleven before, 128 times.
bool WholeExfatRegion(const std::array<std::optional<SectorBuffer>, kExfatRegion>& region, uint64_t sectors) {
  for (const auto& s : region)
    if (!s) return false;
  const auto found = RecogniseExfatBootSector(*region[0]);
  if (!found || found->Sectors > sectors) return false;
  std::array<SectorBuffer, 11> boot;
  for (std::size_t i = 0; i < boot.size(); ++i) boot[i] = *region[i];
  const uint32_t checksum = ExfatBootChecksum(boot);
  for (std::size_t at = 0; at < kSectorBytes; at += 4)
    if (mbr::GetLe32(&(*region[11])[at]) != checksum) return false;
  return true;
}

// exFAT: the twelve sectors of the backup boot region over those of the main one that differ.
void RepairExfat(const Volume& v, const SectorRead& read, std::vector<mbr::BootRepair>& out) {
  if (v.Sectors < 2 * kExfatRegion) return;
  std::array<std::optional<SectorBuffer>, kExfatRegion> main, backup;
  for (uint32_t i = 0; i < kExfatRegion; ++i) {
    main[i] = Read(read, v.Start + i);
    backup[i] = Read(read, v.Start + kExfatRegion + i);
  }
  if (WholeExfatRegion(main, v.Sectors) || !WholeExfatRegion(backup, v.Sectors)) return;
  for (uint32_t i = 0; i < kExfatRegion; ++i) {
    if (main[i] && *main[i] == *backup[i]) continue;
    out.push_back(Record(v, mbr::RepairedVolume::Exfat, v.Start + i, v.Start + kExfatRegion + i, *backup[i]));
  }
}

bool IsExt(FsKind kind) { return kind == FsKind::Ext2 || kind == FsKind::Ext3 || kind == FsKind::Ext4; }

}  // namespace

uint32_t ExfatBootChecksum(std::span<const SectorBuffer, 11> sectors) {
  uint32_t checksum = 0;
  for (std::size_t s = 0; s < sectors.size(); ++s) {
    for (std::size_t i = 0; i < kSectorBytes; ++i) {
      if (s == 0 && (i == 106 || i == 107 || i == 112)) continue;
      checksum = ((checksum & 1) ? 0x80000000u : 0u) + (checksum >> 1) + sectors[s][i];
    }
  }
  return checksum;
}

BootRepairs FindBootRepairs(const SearchOutcome& outcome, const RecoveryPlan& plan, const SectorRead& read) {
  std::vector<Volume> volumes;
  for (const PlannedPartition& p : plan.Partitions) {
    if (p.Entry == 0) continue;
    if (&p == plan.Extended()) {
      for (const FoundLogical& l : p.Found.Logical)
        if (l.Content) volumes.push_back({*l.Content, l.Start, l.Sectors});
    } else {
      // NTFS's backup lies at the end of the file system, which may end before its partition
      volumes.push_back({p.Found.Kind, p.Start, std::min<uint64_t>(p.Found.Sectors, p.Sectors)});
    }
  }
  BootRepairs repairs;
  for (const Volume& v : volumes) {
    switch (v.Kind) {
      case FsKind::Ntfs: RepairNtfs(v, read, repairs.Records); break;
      case FsKind::Fat32: RepairFat32(v, read, repairs.Records); break;
      case FsKind::Exfat: RepairExfat(v, read, repairs.Records); break;
      default: break;
    }
  }
  // ext keeps copies of its superblock that e2fsck takes in: it is named, not written.
  for (const FoundPartition& f : outcome.Found) {
    if (!IsExt(f.Kind) || !f.FromBackup || f.BlockBytes == 0) continue;
    const bool taken = std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.Start == f.Start; });
    if (taken) repairs.Ext.push_back({f.Kind, f.Start, f.CopyAt * kSectorBytes / f.BlockBytes, f.BlockBytes});
  }
  return repairs;
}

}  // namespace dos
