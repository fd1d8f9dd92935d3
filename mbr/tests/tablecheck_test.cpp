// The table check on tables as sfdisk writes them, each patched with one
// fault, and on crafted tables for the rules' edges.
#include "mbr/tablecheck.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "testkit/runprogram.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using mbr::DiskFacts;
using mbr::Finding;
using mbr::FindingKind;
using Sector = std::array<uint8_t, mbr::kSectorSize>;

constexpr uint64_t kCylinder = 255 * 63;
// One MiB is 2048 sectors of 512 bytes, so this is 204800 sectors.
constexpr uint64_t kSmallDisk = 100 << 11;  // 100 MiB in sectors
// What the BIOS reports for it under LBA-assisted translation: 16 heads.
const mbr::DiskGeometry kSmallBios{203, 16, 63, 512};

// What a test asserts of a finding: its kind and its entries.
struct Seen {
  FindingKind kind;
  std::vector<int> entries;
  bool operator==(const Seen&) const = default;
};

// The order is kept, so comparing the result also checks the order in which the findings are
// reported.
std::vector<Seen> Kinds(const std::vector<Finding>& findings) {
  std::vector<Seen> out;
  for (const Finding& f : findings) out.push_back({f.Kind, f.Entries});
  return out;
}

// Shown when a comparison fails, since a list of kinds and entry numbers alone would not tell what
// the check saw.
std::string Describe(const std::vector<Finding>& findings) {
  std::string s;
  for (const Finding& f : findings) s += "\n  " + mbr::FindingLine(f);
  return s.empty() ? "(none)" : s;
}

// 255 heads and 63 sectors, as sfdisk assumes for an image file, with the
// whole cylinders of `sectors` as a BIOS with extensions counts them.
mbr::DiskGeometry GeometryOf(uint64_t sectors) {
  // The division drops a part-cylinder: 204800 sectors give 12 cylinders, which cover 192780 of
  // them. The rules on the end of the disk have to allow for this remainder. The result must fit
  // 16 bits.
  return mbr::DiskGeometry{static_cast<uint16_t>(sectors / kCylinder), 255, 63, 512};
}

// Entries count from 1, as in the findings, so entry 2 starts 16 bytes after the table's offset.
mbr::PartitionEntry EntryAt(const Sector& s, int k) {
  return mbr::PartitionEntry::FromBytes(
      std::span<const uint8_t, mbr::kEntrySize>(s.data() + mbr::kTableOffset + (k - 1) * mbr::kEntrySize, mbr::kEntrySize));
}

// Only the 16 bytes of this entry change; the signature and the other entries stay, so a case
// patches one fault at a time.
void SetEntry(Sector& s, int k, const mbr::EntryBytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), s.begin() + mbr::kTableOffset + (k - 1) * mbr::kEntrySize);
}

// An entry with the CHS bytes that belong to its sectors on 255 x 63 (FE FF FF
// from cylinder 1023 on), encoded by the codec.
mbr::EntryBytes Placed(uint8_t type, uint64_t first, uint64_t count, bool active = false, uint64_t heads = 255,
                       uint64_t sectors = 63) {
  mbr::PartitionRow row;
  row.Active = active;
  row.PartType = type;
  // The last sector is inclusive, so count must be at least 1. Sector 2048 with 40960 sectors ends
  // at 43007.
  const uint64_t last = first + count - 1;
  // An LBA is split into track and sector first, then the track into cylinder and head. On 255 x
  // 63, sector 2048 is track 32 with remainder 32, so 0/32/33; CHS sectors count from 1, hence the
  // added one.
  row.StartCyl = static_cast<int32_t>(first / sectors / heads);
  row.StartHead = static_cast<int32_t>(first / sectors % heads);
  row.StartSector = static_cast<int32_t>(first % sectors + 1);
  row.EndCyl = static_cast<int32_t>(last / sectors / heads);
  row.EndHead = static_cast<int32_t>(last / sectors % heads);
  row.EndSector = static_cast<int32_t>(last % sectors + 1);
  return mbr::EncodeRow(row, static_cast<int64_t>(first), static_cast<int64_t>(count));
}

Sector SignedSector() {
  Sector s{};
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

bool HaveSfdisk() { return testkit::HaveTools({"/usr/sbin/sfdisk"}); }

// The MBR that sfdisk writes with `script` onto a sparse image of `sectors`.
Sector Sfdisk(const std::string& script, uint64_t sectors) {
  // The process id keeps test programs that run at the same time from writing to each other's
  // image.
  const fs::path image = testkit::ScratchRoot() / ("tablecheck-" + std::to_string(::getpid()) + ".img");
  std::ofstream(image).close();
  // The file must have its full size before sfdisk runs, because sfdisk takes the size of the disk
  // from it and places the last partition accordingly.
  fs::resize_file(image, sectors * 512);
  e2e::RunOptions o;
  o.args = {"-q", image.string()};
  o.stdinBytes = script;
  const auto r = e2e::Run("/usr/sbin/sfdisk", o);
  // A fatal assertion cannot be used in a function that returns a value, so after a failure the
  // sector is still read and returned, and the later checks may fail as well.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Sector s{};
  std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(s.data()), s.size());
  fs::remove(image);
  return s;
}

// sfdisk's own layout: 1 MiB aligned, with an extended partition and logical ones.
const char* const kAligned =
    "label: dos\nsize=20M, type=83\nsize=30M, type=7, bootable\ntype=5\nsize=10M\nsize=5M\n";
// The old layout of a 255 x 63 BIOS: a FAT partition from the second track, then
// an extended partition on a cylinder boundary (16 cylinders).
const char* const kClassic =
    "label: dos\nunit: sectors\n"
    "start=63, size=64197, type=6, bootable\nstart=64260, size=192780, type=5\n"
    "start=64323, size=144522, type=c\nstart=208908, size=48132, type=7\n";
// With a GPT label the first sector holds a protective table whose entry of type 0xEE covers the
// disk. That sector is the part the tests use.
const char* const kGpt = "label: gpt\nsize=20M\n";

class TableCheckFixtures : public testing::Test {
 protected:
  // sfdisk runs once per image for the whole suite, not once per test. Without sfdisk the map
  // stays null, which SetUp has to catch before a test body uses it.
  static void SetUpTestSuite() {
    if (!HaveSfdisk()) return;
    images_ = new std::map<std::string, Sector>{{"aligned", Sfdisk(kAligned, kSmallDisk)},
                                                {"classic", Sfdisk(kClassic, 16 * kCylinder)},
                                                {"gpt", Sfdisk(kGpt, kSmallDisk)}};
  }
  // Deleting null is allowed, so this also holds when no images were made.
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  // Skipping here keeps the test body from running, so Image never reads the null map.
  void SetUp() override {
    if (!HaveSfdisk()) GTEST_SKIP() << "sfdisk is needed";
  }
  // Returns a copy, so a test can patch its sector without changing the image that the next case
  // starts from. An unknown name throws.
  static Sector Image(const std::string& name) { return images_->at(name); }

  static std::map<std::string, Sector>* images_;
};

std::map<std::string, Sector>* TableCheckFixtures::images_ = nullptr;

}  // namespace

// Each case patches a copy of a real table and expects the complete list of findings, so a rule
// that fires without cause fails the test just like one that stays silent.
TEST_F(TableCheckFixtures, EachFixtureGivesItsFindingAndNoOther) {
  struct Case {
    const char* name;
    const char* image;
    std::function<void(Sector&)> patch;
    std::optional<uint64_t> diskSectors;  // the size a BIOS would report; none: the header alone
    uint64_t geometryFrom;                // the size the header's cylinders are counted from
    std::vector<Seen> expected;
    std::optional<mbr::DiskGeometry> geometry = {};  // in place of 255 x 63
  };
  const auto none = [](Sector&) {};
  // In the aligned image entry 1 takes the sectors 2048 to 43007, entry 2 takes 43008 to 104447
  // and entry 3, the extended one, runs to 204799. A disk of 150000 sectors therefore cuts off
  // entry 3 alone. With the header alone, 12 cylinders end at 192779, but entry 3 still ends
  // within the thirteenth, so nothing is reported.
  const Case cases[] = {
      {"sfdisk's 1 MiB layout, size known", "aligned", none, kSmallDisk, kSmallDisk, {}},
      // the extended partition ends in the part-cylinder after the header's 12 whole ones
      {"sfdisk's 1 MiB layout, header alone", "aligned", none, std::nullopt, kSmallDisk, {}},
      {"the classic 255 x 63 layout", "classic", none, 16 * kCylinder, 16 * kCylinder, {}},
      {"GPT from sfdisk", "gpt", none, kSmallDisk, kSmallDisk, {{FindingKind::ProtectiveTable, {1}}}},
      {"hybrid: a FAT32 mirror of the GPT partition beside 0xEE",
       "gpt",
       [](Sector& s) {
         // The protective entry starts at sector 1, so 2047 sectors end at 2047, right before the
         // mirrored partition. Left at its full length it would overlap entry 2, and the case
         // would no longer show the hybrid alone.
         mbr::EntryBytes ee = EntryAt(s, 1).ToBytes();
         mbr::PutLe32(&ee[12], 2047);  // the protective entry up to the mirrored partition
         SetEntry(s, 1, ee);
         SetEntry(s, 2, Placed(0x0C, 2048, 40960));
       },
       kSmallDisk, kSmallDisk, {{FindingKind::HybridTable, {1}}}},
      {"overlap: entry 1 grown 4096 sectors into entry 2",
       "aligned",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 2048, 40960 + 4096)); },
       kSmallDisk, kSmallDisk, {{FindingKind::Overlap, {1, 2}}}},
      {"disk truncated below its last partition", "aligned", none, 150000, 150000, {{FindingKind::BeyondDisk, {3}}}},
      {"CHS start head patched",
       "aligned",
       [](Sector& s) { s[mbr::kTableOffset + mbr::kEntrySize + 1] ^= 0x01; },
       kSmallDisk, kSmallDisk, {{FindingKind::ChsStartMismatch, {2}}}},
      {"sfdisk's 255 x 63 addresses under the BIOS's 16 heads",
       "aligned", none, kSmallDisk, kSmallDisk,
       {{FindingKind::ChsLinuxGeometryEntries, {1, 2, 3}}},
       kSmallBios},
      {"under 16 heads, a CHS start head patched: it fits neither geometry",
       "aligned",
       [](Sector& s) { s[mbr::kTableOffset + mbr::kEntrySize + 1] ^= 0x01; },
       kSmallDisk, kSmallDisk,
       {{FindingKind::ChsStartMismatch, {2}}, {FindingKind::ChsEndMismatch, {2}},
        {FindingKind::ChsLinuxGeometryEntries, {1, 3}}},
       kSmallBios},
      {"two active flags",
       "aligned",
       [](Sector& s) { s[mbr::kTableOffset] = 0x80; },
       kSmallDisk, kSmallDisk, {{FindingKind::SeveralActive, {1, 2}}}},
      {"missing signature",
       "aligned",
       [](Sector& s) { s[510] = s[511] = 0; },
       kSmallDisk, kSmallDisk, {{FindingKind::NoSignature, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector s = Image(c.image);
    c.patch(s);
    // A known disk size and the header's geometry are separate facts: the cylinders come from
    // geometryFrom, while diskSectors may be absent, and then the end of the disk has to be judged
    // from the header.
    const auto found = mbr::CheckTable(s, DiskFacts{c.geometry.value_or(GeometryOf(c.geometryFrom)), c.diskSectors});
    EXPECT_EQ(Kinds(found), c.expected) << Describe(found);
  }
}

TEST_F(TableCheckFixtures, FindingsNameWhatTheyFound) {
  Sector s = Image("aligned");
  // Entry 1 now ends at 2048 + 45056 - 1 = 47103, while entry 2 still starts at 43008. These are
  // the two bounds in the message, both inclusive.
  SetEntry(s, 1, Placed(0x83, 2048, 40960 + 4096));
  auto found = mbr::CheckTable(s, DiskFacts{GeometryOf(kSmallDisk), kSmallDisk});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Level, mbr::Severity::Error);
  EXPECT_EQ(mbr::FindingLine(found[0]),
            "Error: Entries 1 and 2 share the sectors 43008 to 47103, so writing to one of them destroys data "
            "of the other.");

  // The message names the last sector, 149999, not the size of 150000 sectors.
  found = mbr::CheckTable(Image("aligned"), DiskFacts{GeometryOf(150000), 150000});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(mbr::FindingText(found[0]),
            "Entry 3 ends at sector 204799, but the disk's last sector is 149999, so the end of the partition does "
            "not exist.");

  s = Image("aligned");
  // Byte 1 of an entry is its start head. Flipping the lowest bit turns head 172 into 173 and
  // leaves cylinder, sector and LBA alone.
  s[mbr::kTableOffset + mbr::kEntrySize + 1] ^= 0x01;
  found = mbr::CheckTable(s, DiskFacts{GeometryOf(kSmallDisk), kSmallDisk});
  ASSERT_EQ(found.size(), 1u);
  // The arguments are the entry, the stored address, the LBA and the address that belongs to it.
  // 43008 / 63 is 682 with remainder 42, so sector 43, and 682 / 255 is cylinder 2 with head 172.
  EXPECT_EQ(found[0].Arguments, (std::vector<std::string>{"2", "2/173/43", "43008", "2/172/43"}));

  // sfdisk's CHS bytes under the 16 heads of a small disk: one note for all
  // its entries, naming the geometry that the table is judged by.
  found = mbr::CheckTable(Image("aligned"), DiskFacts{kSmallBios, kSmallDisk});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Level, mbr::Severity::Note);
  EXPECT_EQ(mbr::FindingLine(found[0]),
            "Note: The CHS addresses of entries 1, 2 and 3 are written for 255 heads and 63 sectors per track, as "
            "Linux partitioning tools do, not for this disk's 16 heads and 63 sectors per track, which matters only "
            "to programs that boot through CHS.");
  // The same table and geometry, but now the geometry is said to come from the image header. The
  // entries found stay the same; the wording changes from "this disk's" to the image file's
  // header.
  found = mbr::CheckTable(Image("aligned"), DiskFacts{kSmallBios, kSmallDisk, mbr::GeometrySource::ImageHeader});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Entries, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mbr::FindingText(found[0]),
            "The CHS addresses of entries 1, 2 and 3 are written for 255 heads and 63 sectors per track, as Linux "
            "partitioning tools do, not for the 16 heads and 63 sectors per track in the image file's header, which "
            "matters only to programs that boot through CHS.");
  // One entry alone: "entry 2"; two: "entries 1 and 3".
  Sector one = Image("aligned");
  Sector two = Image("aligned");
  // Entry 2 remains. It is type 7 and carries the boot flag, so no finding about a missing active
  // entry joins the note.
  for (const int k : {1, 3}) SetEntry(one, k, mbr::EntryBytes{});
  // This removes the only active entry, but the types 83 and 5 that remain do not ask for a boot
  // flag, so the note stays the single finding.
  SetEntry(two, 2, mbr::EntryBytes{});
  const DiskFacts header{kSmallBios, kSmallDisk, mbr::GeometrySource::ImageHeader};
  found = mbr::CheckTable(one, header);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(mbr::FindingText(found[0]).starts_with("The CHS addresses of entry 2 are written for 255 heads"))
      << Describe(found);
  // The start and the tail of the text are checked separately, since the number of entries changes
  // the first and the source of the geometry the second.
  EXPECT_NE(mbr::FindingText(found[0]).find("not for the 16 heads and 63 sectors per track in the image file's"),
            std::string::npos);
  found = mbr::CheckTable(two, header);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(mbr::FindingText(found[0]).starts_with("The CHS addresses of entries 1 and 3 are written"))
      << Describe(found);
  found = mbr::CheckTable(one, DiskFacts{kSmallBios, kSmallDisk});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(mbr::FindingLine(found[0]),
            "Note: The CHS addresses of entry 2 are written for 255 heads and 63 sectors per track, as Linux "
            "partitioning tools do, not for this disk's 16 heads and 63 sectors per track, which matters only to "
            "programs that boot through CHS.");
}

TEST(TableCheck, RulesAtTheirEdges) {
  // 16 cylinders are 257040 sectors. Most cases give this header without a disk size, so the rules
  // have to work from the geometry alone.
  const mbr::DiskGeometry small = GeometryOf(16 * kCylinder);
  struct Case {
    const char* name;
    std::function<void(Sector&)> fill;
    DiskFacts disk;
    std::vector<Seen> expected;
  };
  // The two cases at the end of the geometry differ by one sector. 17 x 16065 is 273105, so an
  // entry from 2048 with 273105 - 2048 sectors ends at 273104, the last sector of the allowed
  // part-cylinder; one more sector reaches 273105 and is reported. When the real size of 64
  // cylinders is known, an entry ending at 644647 is accepted although it lies far beyond the
  // header's 16.
  const Case cases[] = {
      {"an empty table", [](Sector&) {}, {small, std::nullopt}, {}},
      {"a blank sector", [](Sector& s) { s = Sector{}; }, {small, std::nullopt}, {{FindingKind::NoTable, {}}}},
      {"boot flag $01 on an empty entry",
       [](Sector& s) { s[mbr::kTableOffset + 2 * mbr::kEntrySize] = 0x01; },
       {small, std::nullopt},
       {{FindingKind::BadBootFlag, {3}}}},
      {"an entry at sector 0",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 0, 100)); },
       {small, std::nullopt},
       {{FindingKind::StartsAtSectorZero, {1}}}},
      {"an entry inside the first track",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 32, 1000)); },
       {small, std::nullopt},
       {{FindingKind::StartsInFirstTrack, {1}}}},
      {"two extended entries",
       [](Sector& s) {
         // Types 05 and 0F both count as extended. The entries start on cylinder boundaries and
         // follow each other without a gap, cylinders 1 to 2 and 3 to 4, so neither alignment nor
         // overlap adds a finding.
         SetEntry(s, 1, Placed(0x05, kCylinder, 2 * kCylinder));
         SetEntry(s, 2, Placed(0x0F, 3 * kCylinder, 2 * kCylinder));
       },
       {small, std::nullopt},
       {{FindingKind::SeveralExtended, {1, 2}}}},
      {"a start on neither boundary",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 3000, 1000)); },
       {small, std::nullopt},
       {{FindingKind::Unaligned, {1}}}},
      {"an entry to the end of the part-cylinder after the header's 16",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 2048, 17 * kCylinder - 2048)); },
       {small, std::nullopt},
       {}},
      {"an entry one sector into cylinder 17",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 2048, 17 * kCylinder - 2048 + 1)); },
       {small, std::nullopt},
       {{FindingKind::BeyondGeometry, {1}}}},
      {"beyond the geometry but inside the disk's real size",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 2048, 40 * kCylinder)); },
       {small, 64 * kCylinder},
       {}},
      // 10 GiB: the second entry's CHS bytes are FE FF FF, the first one's end as well
      {"FE FF FF beyond cylinder 1023",
       [](Sector& s) {
         // It ends at 63 + 16450497 - 1 = 16450559, the last sector of cylinder 1023. The encoder
         // writes the marker from that cylinder on, so the end is already FE FF FF.
         SetEntry(s, 1, Placed(0x07, 63, 16450497, true));
         // 16450623 is 1024 x 16065 + 63, one track into cylinder 1024, so its start cannot be
         // written in CHS at all. The start is accepted although it is not on a 1 MiB boundary.
         SetEntry(s, 2, Placed(0x83, 16450623, 2000000));
       },
       {GeometryOf(10ull << 21), 10ull << 21},
       {}},
      {"FE FF FF for addresses that CHS could hold",
       [](Sector& s) {
         // The partition runs from 0/1/1 to 0/16/55, which CHS can hold. The marker in both places
         // is still accepted, because it refers to the LBA fields and does not contradict them.
         mbr::EntryBytes e = Placed(0x07, 63, 1000, true);
         std::fill(e.begin() + 1, e.begin() + 4, 0xFF);
         std::fill(e.begin() + 5, e.begin() + 8, 0xFF);
         e[1] = e[5] = 0xFE;
         SetEntry(s, 1, e);
       },
       {small, std::nullopt},
       {}},
      // 16 heads: the last address of cylinder 1023 is 0F FF FF, not FE FF FF
      {"an end stored as cylinder 1023 with its last head and sector",
       [](Sector& s) {
         // With 16 heads the last sector 1502047 lies in cylinder 1490, so the encoder gives FE FF
         // FF. Setting the head byte to 0F turns this into 1023/15/63, the highest address of this
         // geometry, which has to pass as a marker too.
         mbr::EntryBytes e = Placed(0x83, 2048, 1500000, false, 16, 63);
         e[5] = 0x0F;
         SetEntry(s, 1, e);
       },
       {mbr::DiskGeometry{2000, 16, 63, 512}, std::nullopt},
       {}},
      {"a wrapped cylinder instead of the marker",
       [](Sector& s) {
         mbr::EntryBytes e = Placed(0x07, 2048, 20000000, true);
         // Sector 20002047 lies in cylinder 1245. Keeping ten bits leaves 1245 - 1024 = 221, a
         // plausible but wrong cylinder.
         const uint64_t last = 2048 + 20000000 - 1, c = last / kCylinder % 1024;
         e[5] = static_cast<uint8_t>(last / 63 % 255);
         // The address becomes 221/17/52, stored as 11 34 DD. It looks like an ordinary CHS
         // address, so comparing it with the LBA is what shows the mismatch.
         e[6] = static_cast<uint8_t>((last % 63 + 1) | ((c & 0x300) >> 2));
         e[7] = static_cast<uint8_t>(c);
         SetEntry(s, 1, e);
       },
       {GeometryOf(10ull << 21), 10ull << 21},
       {{FindingKind::ChsEndMismatch, {1}}}},
      {"a header without heads or sectors: no CHS or cylinder rules",
       [](Sector& s) { SetEntry(s, 1, Placed(0x83, 2048, 4096)); },
       {mbr::DiskGeometry{1024, 0, 0, 512}, std::nullopt},
       {}},
      {"the bootable types without the flag",
       [](Sector& s) {
         // Type 83 needs no boot flag and is not named in the finding, while 0B and 07 are. The
         // entries adjoin at 4096 and 6144, all on 1 MiB boundaries, so no other rule applies.
         SetEntry(s, 1, Placed(0x83, 2048, 2048));
         SetEntry(s, 3, Placed(0x0B, 4096, 2048));
         SetEntry(s, 4, Placed(0x07, 6144, 2048));
       },
       {small, std::nullopt},
       {{FindingKind::NoActiveEntry, {3, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a signed sector without entries, so a finding can only come from what
    // fill adds or removes. The blank case replaces the whole sector and so drops the signature as
    // well.
    Sector s = SignedSector();
    c.fill(s);
    const auto found = mbr::CheckTable(s, c.disk);
    EXPECT_EQ(Kinds(found), c.expected) << Describe(found);
  }
}

// The entry matters for the first finding: a sector without signature and without entries is
// reported as NoTable instead. The two errors have to precede the alignment note, whatever order
// the rules run in.
TEST(TableCheck, ErrorsComeFirst) {
  Sector s{};  // no signature, and an entry
  SetEntry(s, 1, Placed(0x83, 3000, 1000));
  // Set after the entry, because SetEntry writes all 16 bytes and would overwrite the flag.
  s[mbr::kTableOffset] = 0x81;
  const auto found = mbr::CheckTable(s, DiskFacts{GeometryOf(16 * kCylinder), std::nullopt});
  EXPECT_EQ(Kinds(found), (std::vector<Seen>{{FindingKind::NoSignature, {}},
                                             {FindingKind::BadBootFlag, {1}},
                                             {FindingKind::Unaligned, {1}}}));
  EXPECT_TRUE(mbr::HasErrors(found));
  EXPECT_EQ(mbr::FindingLine(found[1]),
            "Error: Entry 1 has the boot flag $81, but only $00 (not active) and $80 (active) are valid, so a boot "
            "program refuses the whole table.");
  // The function stands in for a translation. The level and the sentence pass through it
  // separately, which the two pairs of brackets show; 17 characters reach just past the entry
  // number, so the rest of the wording is left out.
  EXPECT_EQ(mbr::FindingLine(found[2], [](const char* id) { return "<" + std::string(id) + ">"; }).substr(0, 17),
            "<Note>: <Entry 1 ");
}

// Which starts count as aligned: a whole MiB, a cylinder, or one track into
// a cylinder (after the MBR or an EBR), for the geometry judged by, for
// 255 x 63 whatever the BIOS reports, and for the one the entries' own CHS
// bytes show.
TEST(TableCheck, AlignmentByTheLayoutsGeometry) {
  const mbr::DiskGeometry bios16{1000, 16, 63, 512};  // what a BIOS reports for a disk of about 500 MiB
  const mbr::DiskGeometry classic = GeometryOf(64 * kCylinder);
  struct Case {
    const char* name;
    std::function<void(Sector&)> fill;
    mbr::DiskGeometry geometry;
    std::vector<Seen> expected;
  };
  const Case cases[] = {
      {"255 x 63 cylinders and one track after, judged by 255 x 63",
       [](Sector& s) {
         SetEntry(s, 1, Placed(0x06, 63, 20 * kCylinder - 63, true));
         SetEntry(s, 2, Placed(0x05, 20 * kCylinder, 30 * kCylinder));  // 321300 = 20 x 16065
       },
       classic, {}},
      // The classic layout under the BIOS's geometry for the disk's size: the
      // CHS note, no alignment note.
      {"the same judged by the BIOS's 16 heads",
       [](Sector& s) {
         SetEntry(s, 1, Placed(0x06, 63, 20 * kCylinder - 63, true));
         SetEntry(s, 2, Placed(0x05, 20 * kCylinder, 30 * kCylinder));
       },
       bios16, {{FindingKind::ChsLinuxGeometryEntries, {1, 2}}}},
      // As mirkdale /r builds it: the placements of a 255 x 63 layout, the
      // CHS bytes of the BIOS's geometry.
      {"a recovered table: 255 x 63 placements, CHS bytes of 16 heads",
       [](Sector& s) {
         SetEntry(s, 1, Placed(0x06, 63, 20 * kCylinder - 63, true, 16, 63));
         SetEntry(s, 2, Placed(0x05, 20 * kCylinder, 15 * kCylinder, false, 16, 63));
         SetEntry(s, 3, Placed(0x83, 35 * kCylinder + 63, 10 * kCylinder, false, 16, 63));  // 562338
       },
       bios16, {}},
      // 240 x 63 shows in the CHS bytes alone: 45360 is cylinder 3 of it.
      {"a cylinder of the geometry the CHS bytes show",
       [](Sector& s) {
         SetEntry(s, 1, Placed(0x83, 63, 3 * 240 * 63 - 63, false, 240, 63));
         SetEntry(s, 2, Placed(0x83, 3 * 240 * 63, 5 * 240 * 63, false, 240, 63));
       },
       classic, {{FindingKind::ChsStartMismatch, {2}}, {FindingKind::ChsEndMismatch, {1}},
                 {FindingKind::ChsEndMismatch, {2}}}},
      {"the same start without CHS bytes to show it",
       [](Sector& s) {
         mbr::EntryBytes e = Placed(0x83, 3 * 240 * 63, 5 * 240 * 63);
         for (const int at : {1, 2, 3, 5, 6, 7}) e[static_cast<std::size_t>(at)] = at == 1 || at == 5 ? 0xFE : 0xFF;
         SetEntry(s, 1, e);
       },
       classic, {{FindingKind::Unaligned, {1}}}},
      {"a start on none of them", [](Sector& s) { SetEntry(s, 1, Placed(0x83, 20 * kCylinder + 100, 2048)); }, classic,
       {{FindingKind::Unaligned, {1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sector s = SignedSector();
    c.fill(s);
    const auto found = mbr::CheckTable(s, DiskFacts{c.geometry, std::nullopt});
    EXPECT_EQ(Kinds(found), c.expected) << Describe(found);
  }
}

TEST(TableCheck, TextsAndPlaceholders) {
  // Going through all kinds means that a new one is held to the same form: printable ASCII and a
  // full stop at the end.
  for (const FindingKind kind : mbr::AllFindingKinds()) {
    const std::string text = mbr::FindingTemplate(kind);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << text;
    EXPECT_TRUE(text.ends_with(".")) << text;
  }
  // Placeholders go by number, not by position, so a translation may reorder them. A percent sign
  // without a digit, and a number without an argument such as %9, stay as they are.
  EXPECT_EQ(mbr::FillPlaceholders("%2 before %1, 100% and %9", {"a", "b"}), "b before a, 100% and %9");
}

namespace {

// An EBR at `table` of the extended partition starting at `extendedStart`:
// its logical partition (relative to the EBR) and its link (relative to the
// extended partition's start; 0 for none).
mbr::ChainLink Ebr(uint64_t table, uint64_t extendedStart, uint64_t first, uint64_t count, uint64_t next = 0,
                   uint64_t nextCount = 0) {
  mbr::ChainLink link{table, SignedSector()};
  // A partition's start counts from its own EBR: for table 100000 and first 102048 the entry
  // stores 2048. A count of 0 leaves the slot empty.
  if (count > 0) SetEntry(link.Sector, 1, Placed(0x83, first - table, count));
  // The link counts from the start of the extended partition, not from this EBR. With the extended
  // partition at 100000, a next EBR at 142048 is stored as 42048. Mixing up the two bases would go
  // unnoticed in the first EBR, where they are equal.
  if (next > 0) SetEntry(link.Sector, 2, Placed(0x05, next - extendedStart, nextCount));
  return link;
}

}  // namespace

TEST(TableCheck, LogicalPartitionsOfTheChain) {
  // Entry 1 a primary partition, entry 2 extended over sectors 100000 to 199999.
  Sector s = SignedSector();
  SetEntry(s, 1, Placed(0x83, 2048, 90000, true));
  SetEntry(s, 2, Placed(0x05, 100000, 100000));
  // Logical partitions count from 5: number 5 takes 102048 to 142047, the second EBR lies at
  // 142048, and number 6 takes 144096 to 184095. All of it lies within 100000 to 199999.
  const std::vector<mbr::ChainLink> good = {Ebr(100000, 100000, 102048, 40000, 142048, 50000),
                                            Ebr(142048, 100000, 144096, 40000)};
  EXPECT_TRUE(mbr::CheckLogicalPartitions(s, good).empty());
  // Without an extended entry there is no range to hold the chain against, so even a filled chain
  // gives no finding.
  EXPECT_TRUE(mbr::CheckLogicalPartitions(SignedSector(), good).empty());  // no extended entry

  // 5 grown over the second EBR into 6's sectors, 6 grown beyond the extended
  // partition; the chain's second EBR links out of it.
  std::vector<mbr::ChainLink> bad = {Ebr(100000, 100000, 102048, 50000, 142048, 50000),
                                     Ebr(142048, 100000, 144096, 60000, 250000, 2048)};
  const auto found = mbr::CheckLogicalPartitions(s, bad);
  EXPECT_EQ(Kinds(found), (std::vector<Seen>{{FindingKind::Overlap, {5, 6}},
                                            {FindingKind::LogicalOutsideExtended, {2, 6}},
                                            {FindingKind::ChainLeavesExtended, {2}}}));
  // Partition 5 now ends at 102048 + 50000 - 1 = 152047 and 6 still starts at 144096, so the
  // shared range runs from the start of the later one to the end of the earlier one.
  EXPECT_EQ(found[0].Arguments, (std::vector<std::string>{"5", "6", "144096", "152047"}));
  EXPECT_EQ(mbr::FindingText(found[1]),
            "Logical partition 6 takes the sectors 144096 to 204095, but the extended partition of entry 2 holds only "
            "the sectors 100000 to 199999, so the logical partition lies where no partition table reserves room for it.");
  // The target of the link comes first, then the extended entry and its first and last sector.
  EXPECT_EQ(found[2].Arguments, (std::vector<std::string>{"250000", "2", "100000", "199999"}));
  EXPECT_TRUE(mbr::HasErrors(found));

  // A logical partition over a primary one's sectors; an EBR outside the
  // extended partition.
  SetEntry(s, 3, Placed(0x07, 150000, 10000));
  // Entry 3 takes 150000 to 159999, inside partition 6 but behind the end of 5 at 142047. That it
  // also lies inside the extended entry 2 is not reported here, since this call compares against
  // logical partitions.
  const auto primary = mbr::CheckLogicalPartitions(s, {Ebr(100000, 100000, 102048, 40000, 142048, 50000),
                                                       Ebr(142048, 100000, 144096, 40000)});
  EXPECT_EQ(Kinds(primary), (std::vector<Seen>{{FindingKind::Overlap, {3, 6}}}));
  // The EBR itself lies before the extended partition. Its count of 0 means that no logical
  // partition can add a finding of its own.
  EXPECT_EQ(Kinds(mbr::CheckLogicalPartitions(s, {Ebr(90000, 100000, 0, 0)})),
            (std::vector<Seen>{{FindingKind::ChainLeavesExtended, {2}}}));

  // Merged with the sector's own findings: errors first, in the order of their kinds.
  std::vector<Finding> all = mbr::CheckTable(s, DiskFacts{mbr::DiskGeometry{20, 255, 63, 512}, std::nullopt});
  // The sector now has entry 3 as well, so both lists hold findings, and joining them puts errors
  // of the second behind notes of the first until they are sorted.
  const auto logical = mbr::CheckLogicalPartitions(s, bad);
  all.insert(all.end(), logical.begin(), logical.end());
  mbr::SortFindings(all);
  EXPECT_EQ(all.front().Level, mbr::Severity::Error);
  // The comparison relies on Error being the smallest value of Severity, so ascending order puts
  // errors in front.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const Finding& a, const Finding& b) { return a.Level < b.Level; }));
}
