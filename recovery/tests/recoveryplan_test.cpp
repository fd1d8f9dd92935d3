// The recovered table beyond four entries: which finds become logical
// partitions of one extended entry, where their fresh EBRs go and that they
// walk back to those partitions; the cost and the lines of a disk with tens
// of thousands of finds; the whole 64-bit size of a disk and where the boot
// code of the recovered sector 0 came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mbr/ebrchain.h"
#include "recovery/recoveredsectors.h"
#include "recovery/recoveryplan.h"
#include "recovery/recoveryreport.h"
#include "recovery/recoveryrun.h"
#include "scan/tests/scantables.h"
#include "testkit/testdisk.h"
#include "testkit/testkit.h"

using namespace dos;

namespace {

constexpr uint32_t kTrack = 63;
constexpr uint32_t kCylinder = 255 * kTrack;
constexpr uint32_t kMiB = 2048;
const mbr::DiskGeometry kGeometry{1024, 255, 63, 512};

FoundPartition Fs(uint32_t start, uint64_t sectors, FsKind kind = FsKind::Ext4) {
  FoundPartition f;
  f.Start = start;
  f.Sectors = sectors;
  f.Kind = kind;
  return f;
}

// A chain found: its logical partitions as {EBR, start, sectors}, type $83.
FoundPartition Chain(std::vector<std::array<uint32_t, 3>> logical) {
  FoundPartition f = Fs(logical.front()[0], 0, FsKind::Extended);
  for (const auto& [table, start, sectors] : logical) {
    f.Logical.push_back(FoundLogical{table, start, sectors, 0x83, FsKind::Ext4, {}, {}});
    f.Sectors = uint64_t{start} + sectors - f.Start;
  }
  return f;
}

SearchOutcome Outcome(std::vector<FoundPartition> found, uint64_t disk) {
  SearchOutcome o;
  o.Found = std::move(found);
  o.DiskSectors = disk;
  o.SearchedTo = disk;
  return o;
}

// The table in short: "P start+sectors" for a primary entry, "E ..." for the
// extended one, "L start+sectors@EBR" for each of its logical partitions,
// "- start" for one not taken.
std::vector<std::string> Layout(const RecoveryPlan& plan) {
  std::vector<std::string> out;
  for (const PlannedPartition& p : plan.Partitions) {
    const std::string extent = std::to_string(p.Start) + "+" + std::to_string(p.Sectors);
    if (p.Entry == 0) {
      out.push_back("- " + std::to_string(p.Start));
    } else if (p.Found.Kind != FsKind::Extended) {
      out.push_back("P " + extent);
    } else {
      out.push_back("E " + extent);
      for (const FoundLogical& l : p.Found.Logical)
        out.push_back("L " + std::to_string(l.Start) + "+" + std::to_string(l.Sectors) + "@" + std::to_string(l.Table));
    }
  }
  return out;
}

// The recovered chain written onto an empty disk, walked as every program
// walks it: the logical partitions it gives, and how the walk ended.
mbr::WalkedChain Walked(const RecoveryPlan& plan, const mbr::ChainFile& chain) {
  std::map<uint64_t, mbr::SectorBytes> disk;
  for (const mbr::ChainLink& record : chain.Records) disk[record.Table] = record.Sector;
  const PlannedPartition* extended = plan.Extended();
  return mbr::WalkEbrChain(
      [&](uint64_t lba, mbr::SectorBytes& sector) {
        const auto at = disk.find(lba);
        sector = at == disk.end() ? mbr::SectorBytes{} : at->second;
        return true;
      },
      extended->Start, extended->Sectors);
}

// What must hold for every plan with a chain: the EBRs walk to exactly the
// planned logical partitions; each EBR lies inside the extended partition and
// outside every partition; nothing overlaps or passes the disk's end.
void ExpectSoundChain(const RecoveryPlan& plan, uint64_t diskSectors) {
  const PlannedPartition* extended = plan.Extended();
  ASSERT_NE(extended, nullptr);
  const std::optional<mbr::ChainFile> chain = RecoveredChain(plan, kGeometry, 0x12345678);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->ExtendedStart, extended->Start);
  EXPECT_EQ(chain->DiskSignature, 0x12345678u);
  const mbr::WalkedChain walked = Walked(plan, *chain);
  EXPECT_EQ(walked.Stop, mbr::ChainStop::End);
  ASSERT_EQ(walked.Logical.size(), extended->Found.Logical.size());
  for (std::size_t i = 0; i < walked.Logical.size(); ++i) {
    const FoundLogical& l = extended->Found.Logical[i];
    EXPECT_EQ(walked.Logical[i], (mbr::LogicalPartition{static_cast<int>(5 + i), l.Table, l.Start, l.Sectors, l.Type}));
  }
  // Every sector in use, in order: the entries and each EBR with its partition.
  std::vector<std::pair<uint64_t, uint64_t>> used;
  for (const PlannedPartition& p : plan.Partitions) {
    if (p.Entry == 0) continue;
    if (&p != extended) used.emplace_back(p.Start, uint64_t{p.Start} + p.Sectors);
    EXPECT_LE(uint64_t{p.Start} + p.Sectors, diskSectors);
  }
  for (const FoundLogical& l : extended->Found.Logical) {
    EXPECT_GE(l.Table, extended->Start);
    EXPECT_LE(uint64_t{l.Start} + l.Sectors, uint64_t{extended->Start} + extended->Sectors);
    used.emplace_back(l.Table, l.Table + 1);
    used.emplace_back(l.Start, uint64_t{l.Start} + l.Sectors);
  }
  std::sort(used.begin(), used.end());
  for (std::size_t i = 1; i < used.size(); ++i) EXPECT_LE(used[i - 1].second, used[i].first) << used[i].first;
}

}  // namespace

TEST(PlanChain, WhereTheLogicalPartitionsGo) {
  const uint32_t C = kCylinder;
  const uint32_t M = kMiB;
  // six file systems of 10 MiB, each after the first one 1 MiB behind the one before
  std::vector<FoundPartition> six;
  for (uint32_t k = 0; k < 6; ++k) six.push_back(Fs(M + k * 11 * M, 10 * M));
  struct Case {
    const char* what;
    std::vector<FoundPartition> found;
    uint64_t disk;
    std::vector<std::string> layout;
    std::optional<SectorBuffer> present = std::nullopt;  // the MBR as read
  };
  const Case cases[] = {
      {"six file systems, 1 MiB aligned, no chain left: the first primary, the others logical",
       six,
       80 * M,
       {"P 2048+20480", "E 22528+141312", "L 24576+20480@22528", "L 47104+20480@45056", "L 69632+20480@67584",
        "L 92160+20480@90112", "L 114688+20480@112640"}},
      {"cylinder aligned, no chain left: logical partitions a track behind their EBR, a primary after them",
       {Fs(63, 4 * C - 63), Fs(4 * C + 63, 4 * C - 64, FsKind::Fat32), Fs(8 * C + 63, 4 * C - 64, FsKind::Fat16),
        Fs(12 * C + 63, 4 * C - 63, FsKind::Swap), Fs(16 * C, 4 * C)},
       32 * C,
       {"P 63+64197", "E 64260+192780", "L 64323+64196@64260", "L 128583+64196@128520", "L 192843+64197@192780",
        "P 257040+64260"}},
      {"a chain that lost its tail, three primaries before it: the file systems after it join it, "
       "the one found again at a listed start is that partition",
       {Fs(M, 10 * M), Fs(11 * M, 10 * M), Fs(21 * M, 10 * M),
        Chain({{31 * M, 32 * M, 10 * M}, {42 * M, 43 * M, 10 * M}}), Fs(43 * M, 10 * M), Fs(54 * M, 10 * M),
        Fs(65 * M, 10 * M)},
       100 * M,
       {"P 2048+20480", "P 22528+20480", "P 43008+20480", "E 63488+141312", "L 65536+20480@63488",
        "L 88064+20480@86016", "L 110592+20480@108544", "L 133120+20480@131072"}},
      {"a chain found in two pieces, a file system between: one extended entry",
       {Fs(M, 10 * M), Chain({{11 * M, 12 * M, 5 * M}}), Fs(18 * M, 5 * M), Chain({{23 * M, 24 * M, 5 * M}}),
        Fs(29 * M, 5 * M)},
       34 * M,
       {"P 2048+20480", "E 22528+36864", "L 24576+10240@22528", "L 36864+10240@34816", "L 49152+10240@47104",
        "P 59392+10240"}},
      {"a file system between two pieces of a chain without room for an EBR before it: left out",
       {Fs(M, 10 * M), Chain({{11 * M, 12 * M, 5 * M}}), Fs(17 * M, M), Chain({{18 * M, 19 * M, 5 * M}})},
       30 * M,
       {"P 2048+20480", "E 22528+38912", "L 24576+10240@22528", "L 38912+10240@36864", "- 34816"}},
      {"the EBRs wiped, the MBR whole: its primary entries stay (the first with its own size), its extended one "
       "holds the chain",
       {Fs(M, 24 * M), Fs(41 * M, 10 * M), Fs(52 * M, 10 * M), Fs(63 * M, 10 * M), Fs(81 * M, 10 * M)},
       100 * M,
       {"P 2048+81920", "P 83968+20480", "E 104448+61440", "L 106496+20480@104448", "L 129024+20480@126976",
        "P 165888+20480"},
       scantest::TableSector(
           {{0x83, M, 40 * M}, {0x83, 41 * M, 10 * M}, {0x05, 51 * M, 30 * M}, {0x83, 81 * M, 10 * M}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecoveryPlan plan = PlanRecoveredTable(Outcome(c.found, c.disk), kGeometry, c.present);
    EXPECT_EQ(Layout(plan), c.layout);
    ExpectSoundChain(plan, c.disk);
  }
  // what the report says of the last one
  const RecoveryPlan plan = PlanRecoveredTable(Outcome(cases[4].found, cases[4].disk), kGeometry, {});
  std::vector<std::string> lines;
  ScanReport report([&](const std::string& line) { lines.push_back(line); });
  ReportRecovery(report, Outcome(cases[4].found, cases[4].disk), plan);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{
                "  Entry 1: start 2 048, 20 480 sectors, type $83, ext4, not in the MBR",
                "  Entry 2: start 22 528, 38 912 sectors, type $05, extended partition with 2 logical partitions, not in the MBR",
                "    Logical: start 24 576, 10 240 sectors, type $83, ext4",
                "    Logical: start 38 912, 10 240 sectors, type $83, ext4",
                "  Not taken: start 34 816, 2 048 sectors, type $83, ext4, not in the MBR: no room for its extended boot record",
                "  4 partitions found, 3 of them in the table"}));
}

// Partitions side by side leave no room for an EBR: four entries at most, as
// ever; the same finds with room behind each become a chain, up to the most
// EBRs a chain may hold. Both n log n: a disk with a file system on every
// few tracks (65,536 finds) is planned at once, and the report stays short.
// A FAT boot sector on every track of an old layout: the older file systems
// are "Not taken" lines of their own kind, ten of them and a count.
TEST(PlanChain, OlderFileSystemsAreCountedAfterTen) {
  for (const std::size_t count : {kListedNotTaken, kListedNotTaken + 1, std::size_t{129}}) {
    SearchOutcome outcome = Outcome({Fs(kMiB, 64 * kMiB, FsKind::Ext4)}, 128 * kMiB);
    for (std::size_t k = 0; k < count; ++k)
      outcome.Stale.push_back({Fs(static_cast<uint32_t>(kTrack * (k + 1)), 32 * kMiB, FsKind::Fat32), {kMiB}});
    std::vector<std::string> lines;
    ScanReport report([&](const std::string& line) { lines.push_back(line); });
    ReportRecovery(report, outcome, PlanRecoveredTable(outcome, kGeometry, {}));
    const auto older = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("  Not taken: ") && l.find("older file system") != std::string::npos;
    });
    EXPECT_EQ(older, static_cast<std::ptrdiff_t>(kListedNotTaken)) << count;
    const std::size_t more = count - kListedNotTaken;
    const std::string summary = "  and " + std::to_string(more) +
                                (more == 1 ? " more older file system not taken" : " more older file systems not taken");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), summary), more == 0 ? 0 : 1) << count;
  }
}

TEST(PlanChain, TensOfThousandsOfFinds) {
  constexpr uint32_t kFinds = 65536;
  std::vector<FoundPartition> packed, spaced;
  for (uint32_t k = 0; k < kFinds; ++k) {
    packed.push_back(Fs(kTrack + k * 4 * kTrack, 4 * kTrack, FsKind::Fat16));
    spaced.push_back(Fs(kMiB + k * 2 * kMiB, kMiB, FsKind::Fat16));
  }
  const auto started = std::chrono::steady_clock::now();
  const RecoveryPlan four = PlanRecoveredTable(Outcome(packed, uint64_t{kFinds} * 4 * kTrack + kTrack), kGeometry, {});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const RecoveryPlan chained = PlanRecoveredTable(Outcome(spaced, uint64_t{kFinds} * 2 * kMiB + kMiB), kGeometry, {});
  // The bound for a disk of 262,144 tracks with a FAT on every fourth (whose
  // plan took 122 s when each find was compared with every other); today
  // this takes a fraction of a second, about one in the sanitizer build.
  EXPECT_LT(seconds, 5.0);

  EXPECT_EQ(four.Entries(), 4);
  EXPECT_EQ(four.Extended(), nullptr);
  EXPECT_EQ(four.FoundCount, kFinds);
  EXPECT_EQ(four.TakenCount, 4u);
  std::vector<std::string> lines;
  ScanReport report([&](const std::string& line) { lines.push_back(line); });
  ReportRecovery(report, Outcome(packed, 0), four);
  const auto notTaken = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("  Not taken: ");
  });
  EXPECT_EQ(notTaken, static_cast<std::ptrdiff_t>(kListedNotTaken));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "  and 65 522 more partitions not taken");
  EXPECT_EQ(lines.back(), "  65 536 partitions found, 4 of them in the table");

  ASSERT_NE(chained.Extended(), nullptr);
  EXPECT_EQ(chained.Extended()->Found.Logical.size(), mbr::kMaxChainLinks);
  EXPECT_EQ(chained.Entries(), 4);
  EXPECT_EQ(chained.TakenCount, mbr::kMaxChainLinks + 3);
  ExpectSoundChain(chained, uint64_t{kFinds} * 2 * kMiB + kMiB);
}

namespace {

SectorBuffer Fat32Boot(uint32_t total) {
  SectorBuffer s{};
  s[0] = 0xEB; s[1] = 0x58; s[2] = 0x90;
  std::memcpy(&s[3], "mkfs.fat", 8);
  mbr::PutLe16(&s[11], 512);
  s[13] = 64;
  mbr::PutLe16(&s[14], 32);
  s[16] = 2;
  s[21] = 0xF8;
  mbr::PutLe32(&s[32], total);
  mbr::PutLe32(&s[36], 524288);  // 4 bytes for each of its 2^26 clusters
  mbr::PutLe16(&s[50], 6);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

}  // namespace

// A disk of 2 TiB and more: its 64-bit size from service 0x48 bounds the
// search (the geometry keeps only 32 bits of it), a FAT32 up to sector 2^32
// is found, and what lies beyond is named. Bytes 0 to 445 of sector 0 come
// from the disk whenever they are not all zero, signature or not.
TEST(RecoveryRun, TheWholeDiskAndWhereTheBootCodeCameFrom) {
  constexpr uint64_t kLba = uint64_t{1} << 32;
  testkit::ScratchFolder scratch("recoveryrun");
  const std::string defaultMbr = (scratch / "Default.mbr").string();
  {
    std::string image(520, '\0');
    image[8] = '\xFA';  // its boot code
    std::ofstream(defaultMbr, std::ios::binary) << image;
  }
  struct Case {
    const char* what;
    uint64_t sectors;
    std::vector<std::pair<std::size_t, uint8_t>> sector0;  // bytes of sector 0
    std::string defaultMbr;
    uint8_t byte0;  // of the recovered sector
    std::vector<std::string> lines;  // after the partition's line
  };
  const Case cases[] = {
      {"2 TiB, boot code without the signature", kLba, {{0, 0x33}, {440, 0x4D}}, defaultMbr, 0x33,
       {"  1 partition found, 1 of them in the table", "  Boot code and disk signature from the disk"}},
      {"2 TiB + 1 GiB, only a disk signature", kLba + (1u << 21), {{440, 0x4D}}, defaultMbr, 0,
       {"  1 partition found, 1 of them in the table",
        "  Sectors 4 294 967 296 to 4 297 064 447 lie beyond the 2^32 sectors an MBR can address: not searched",
        "  Boot code and disk signature from the disk"}},
      {"sector 0 all zero", kLba, {}, defaultMbr, 0xFA,
       {"  1 partition found, 1 of them in the table", "  Boot code and disk signature from Default.mbr"}},
      {"sector 0 all zero, no Default.mbr", kLba, {}, (scratch / "none.mbr").string(), 0,
       {"  1 partition found, 1 of them in the table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDisk disk(c.sectors);
    for (const auto& [offset, byte] : c.sector0) disk.SetBytes(0, offset, std::span<const uint8_t>(&byte, 1));
    disk.SetSector(kMiB, Fat32Boot(static_cast<uint32_t>(kLba - kMiB)));
    const GeometryResult g = DetermineGeometry(0, disk, [](const std::string&) {}, [](const std::string&) {});
    ASSERT_EQ(g.Status, GeometryStatus::Ok);
    EXPECT_EQ(SearchableSectors(disk, g.Drive), c.sectors);
    const RecoveryResult r = RecoverPartitionTable(disk, g.Drive, c.defaultMbr);
    EXPECT_EQ(r.DiskSectors, c.sectors);
    ASSERT_EQ(r.Plan.Entries(), 1);
    EXPECT_EQ(r.Plan.Partitions[0].Start, kMiB);
    EXPECT_EQ(r.Plan.Partitions[0].Sectors, kLba - kMiB);
    EXPECT_EQ(r.Mbr[0], c.byte0);
    EXPECT_EQ(r.Mbr[440], c.sector0.empty() ? 0 : 0x4D);
    EXPECT_FALSE(r.Chain);
    std::vector<std::string> lines;
    ScanReport report([&](const std::string& line) { lines.push_back(line); });
    ReportRecovery(report, r);
    ASSERT_GE(lines.size(), 4 + c.lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), c.lines);
  }
}
