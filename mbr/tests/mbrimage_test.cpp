/*
 * Checks how a 16-byte partition entry becomes a row of cylinder, head and sector addresses and
 * goes back to the same bytes, and how the 520-byte image holds a geometry header in front of the
 * sector. Decoding takes an address from the CHS bytes unless their cylinder is 1023, which is a
 * marker to compute it from the LBA fields. Encoding writes that marker for addresses CHS cannot
 * hold, so many tests decode, compare the address and encode again. The rest covers the classes of
 * partition types and the offsets within the image.
 */
#include "mbr/mbrimage.h"

#include <gtest/gtest.h>

#include <vector>

#include "mbr/partitiontypes.h"

using namespace mbr;

namespace {

// Values not given stay zero, so a short list sets only the first fields of an entry. The index is
// not checked: the list must not be longer than the entry.
EntryBytes Bytes(std::initializer_list<int> v) {
  EntryBytes b{};
  int i = 0;
  for (int x : v) b[static_cast<std::size_t>(i++)] = static_cast<uint8_t>(x);
  return b;
}

struct Address {
  int32_t cyl, head, sector;
};

Address Start(const PartitionRow& r) { return {r.StartCyl, r.StartHead, r.StartSector}; }
Address End(const PartitionRow& r) { return {r.EndCyl, r.EndHead, r.EndSector}; }

// A failure is reported at these lines and not at the caller's, so loops over cases add a
// SCOPED_TRACE.
void ExpectAddress(Address a, int32_t c, int32_t h, int32_t s) {
  EXPECT_EQ(a.cyl, c);
  EXPECT_EQ(a.head, h);
  EXPECT_EQ(a.sector, s);
}

}  // namespace

TEST(DecodeEntry, EndThroughLbaWhenCylinderIs1023) {
  // FE FF FF is head 254, sector 63, cylinder 1023. The LBA fields hold a start of 63 and a count
  // of 0x00C35000, or 12,800,000. 12,800,062 / 63 is 203175, remainder 37, hence sector 38; 203175
  // / 255 is cylinder 796, head 195.
  const auto raw = Bytes({0x80, 0x01, 0x01, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x00, 0x50, 0xC3, 0x00});
  const PartitionRow r = DecodeEntry(raw, 255, 63);
  EXPECT_TRUE(r.Active);
  ExpectAddress(Start(r), 0, 1, 1);
  EXPECT_EQ(r.PartType, 0x07);
  // last sector 63 + 12,800,000 - 1 = 12,800,062
  ExpectAddress(End(r), 796, 195, 38);
  EXPECT_EQ(r.Raw, raw);
}

TEST(DecodeEntry, StartThroughLba) {
  // A cylinder has 255 * 63 = 16065 sectors, so 16064 is the last sector of cylinder 0 and 16065
  // the first of cylinder 1. 16450560 is 1024 * 16065, a cylinder that the CHS bytes cannot hold.
  struct Case {
    uint32_t lba;
    int32_t c, h, s;
  } cases[] = {{62, 0, 0, 63}, {16450560, 1024, 0, 1}, {16064, 0, 254, 63}, {16065, 1, 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lba);
    EntryBytes raw = Bytes({0, 0xFE, 0xFF, 0xFF, 0x83});
    PutLe32(&raw[8], k.lba);
    ExpectAddress(Start(DecodeEntry(raw, 255, 63)), k.c, k.h, k.s);
  }
}

TEST(DecodeEntry, EndWrapsModulo2To32) {
  // StartLba 0 and count 0: the last sector is 0xFFFFFFFF.
  const auto raw = Bytes({0, 0, 1, 0, 0x83, 0xFE, 0xFF, 0xFF});
  const PartitionRow r = DecodeEntry(raw, 255, 63);
  const uint32_t m = 0xFFFFFFFFu;
  // The sum is taken in 32 unsigned bits, which gives cylinder 267349, head 89, sector 4.
  ExpectAddress(End(r), static_cast<int32_t>(m / 63 / 255), static_cast<int32_t>(m / 63 % 255),
                static_cast<int32_t>(m % 63 + 1));
}

TEST(DecodeEntry, FarCylinderStaysBeyondChs) {
  // One head, one sector per track: LBA 0xFFFFFFFE is cylinder 4,294,967,294,
  // more than the row's signed field holds. It must not wrap to a negative
  // cylinder, which would encode as a real CHS address.
  EntryBytes raw = Bytes({0, 0xFE, 0xFF, 0xFF, 0x83, 0xFE, 0xFF, 0xFF});
  PutLe32(&raw[8], 0xFFFFFFFEu);
  PutLe32(&raw[12], 1);
  const PartitionRow r = DecodeEntry(raw, 1, 1);
  // The cylinder is held at INT32_MAX. With a count of 1 the last sector is the first one, so both
  // addresses agree.
  ExpectAddress(Start(r), INT32_MAX, 0, 1);
  ExpectAddress(End(r), INT32_MAX, 0, 1);
  // INT32_MAX is above 1022 and so encodes as the marker, which gives back the bytes read.
  EXPECT_EQ(EncodeRow(r, 0xFFFFFFFE, 1), raw);
}

TEST(DecodeEntry, ZeroEntryRoundTrips) {
  const EntryBytes zero{};
  const PartitionRow r = DecodeEntry(zero, 255, 63);
  EXPECT_FALSE(r.Active);
  // Sector 0 is no valid CHS sector, but it is kept as read; turning it into 1 would change an
  // empty entry on writing.
  ExpectAddress(Start(r), 0, 0, 0);
  ExpectAddress(End(r), 0, 0, 0);
  EXPECT_EQ(r.PartType, 0);
  EXPECT_EQ(EncodeRow(r, 0, 0), zero);
}

TEST(DecodeEntry, BootIndicatorOtherThan80IsNotActiveButKeptInRaw) {
  const auto raw = Bytes({0x01, 0, 1, 0, 0x06});
  const PartitionRow r = DecodeEntry(raw, 16, 63);
  EXPECT_FALSE(r.Active);
  // The row's flag cannot express 0x01, so Raw is the one place where the byte read can still be
  // found.
  EXPECT_EQ(r.Raw[0], 0x01);
}

TEST(DecodeEntry, ZeroGeometryShowsTheChsBytesAndKeepsTheMarker) {
  const auto raw = Bytes({0, 0xFE, 0xFF, 0xFF, 0x07, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0, 0x50, 0xC3, 0});
  // Without heads or sectors an LBA cannot be divided into an address, so the CHS bytes are shown
  // although their cylinder is the marker. Either number being zero is enough.
  for (auto [h, s] : {std::pair<uint16_t, uint16_t>{0, 63}, {255, 0}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << h << "x" << s);
    const PartitionRow r = DecodeEntry(raw, h, s);
    ExpectAddress(Start(r), 1023, 254, 63);
    ExpectAddress(End(r), 1023, 254, 63);
    EXPECT_EQ(EncodeRow(r, 63, 12800000), raw);
  }
}

TEST(EncodeRow, AddressRules) {
  // The bytes are the head, then the sector in the low six bits under cylinder bits 8 and 9, then
  // the cylinder's low eight bits. 1022 is 0x3FE, so sector 63 gives 0xFF and 0xFE. For 0x2FF with
  // sector 1 the middle byte is 0x80 + 1, and -1 is below the marker's limit and keeps its low ten
  // bits, 0x3FF.
  struct Case {
    int32_t c, h, s;
    std::array<uint8_t, 3> bytes;
  } cases[] = {
      {1022, 254, 63, {0xFE, 0xFF, 0xFE}},  // highest expressible cylinder
      {1023, 0, 1, {0xFE, 0xFF, 0xFF}},     // 1023 only as the marker
      {1023, 7, 9, {0xFE, 0xFF, 0xFF}},
      {5, 1, 64, {0xFE, 0xFF, 0xFF}},       // sector above 63
      {5000, 3, 3, {0xFE, 0xFF, 0xFF}},
      {0, 1, 1, {0x01, 0x01, 0x00}},
      {0x2FF, 300, 1, {300 & 0xFF, 0x81, 0xFF}},  // head keeps its low bits
      {-1, 0, 1, {0x00, 0xC1, 0xFF}},             // negative keeps its low bits
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c << "/" << k.h << "/" << k.s);
    PartitionRow row;
    // Start and end get the same address, so one case tests both halves of the entry.
    row.StartCyl = row.EndCyl = k.c;
    row.StartHead = row.EndHead = k.h;
    row.StartSector = row.EndSector = k.s;
    const EntryBytes b = EncodeRow(row, 0, 0);
    EXPECT_EQ((std::array<uint8_t, 3>{b[1], b[2], b[3]}), k.bytes);
    EXPECT_EQ((std::array<uint8_t, 3>{b[5], b[6], b[7]}), k.bytes);
  }
}

TEST(EncodeRow, FlagTypeAndLbaFields) {
  PartitionRow row;
  row.Active = true;
  row.PartType = 0x107;  // stored as its low 8 bits
  // The LBA arguments are 64 bits wide and stored as their low 32 bits: 0x1'0000'003F leaves 0x3F,
  // and -1 leaves all bits set.
  const EntryBytes b = EncodeRow(row, 0x1'0000'003FLL, -1);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[4], 0x07);
  EXPECT_EQ(GetLe32(&b[8]), 0x3Fu);
  EXPECT_EQ(GetLe32(&b[12]), 0xFFFFFFFFu);
}

TEST(NoActiveTypes, Membership) {
  for (int64_t t : {0x05, 0x0C, 0x0F}) EXPECT_TRUE(IsNoActiveType(t)) << t;
  // 0x105 and -251 both have the low byte 0x05. They must not match, so the whole value has to be
  // compared, not the byte that would be stored.
  for (int64_t t : {0x00, 0x07, 0x0B, 0x0E, 0x105, -251}) EXPECT_FALSE(IsNoActiveType(t)) << t;
}

// What the scan, the table check and orvane take a type for, from the one table of facts.
TEST(TypeKinds, OfEachTypeTheScanNames) {
  struct Case {
    uint8_t type;
    TypeKind kind;
    bool bootable;
  };
  const Case cases[] = {
      {0x01, TypeKind::Fat, true},       {0x04, TypeKind::Fat, true},   {0x06, TypeKind::Fat, true},
      {0x0B, TypeKind::Fat, true},       {0x0C, TypeKind::Fat, true},   {0x0E, TypeKind::Fat, true},
      {0x05, TypeKind::Extended, false}, {0x0F, TypeKind::Extended, false},
      {0x07, TypeKind::Ntfs, true},      {0x82, TypeKind::Linux, false}, {0x83, TypeKind::Linux, false},
      // Linux's extended type is an extended partition, but no link the DOS scan follows
      {0x85, TypeKind::Other, false},    {0x00, TypeKind::Other, false}, {0x1B, TypeKind::Other, false},
      {0xEE, TypeKind::Other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(KindOfType(c.type), c.kind);
    // Ties the two functions together: the types followed as links are exactly those of the kind
    // Extended, which leaves out 0x85.
    EXPECT_EQ(IsDosLinkType(c.type), c.kind == TypeKind::Extended);
    EXPECT_EQ(IsBootableType(c.type), c.bootable);
  }
  // 0x1B is the hidden form of 0x0B. KindOfType does not drop the hidden bit itself, as the
  // table's 0x1B shows, so a caller has to do it first.
  EXPECT_EQ(KindOfType(WithoutHiddenBit(0x1B)), TypeKind::Fat);
  EXPECT_TRUE(IsExtendedType(0x85));
}

TEST(MbrImage, ReadsFirst520BytesAndRefusesShorter) {
  std::vector<uint8_t> content(600);
  // The pattern repeats only after 256 bytes, so a copy taken from a slightly wrong offset would
  // differ.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
  const auto image = MbrImage::FromFileBytes(content);
  ASSERT_TRUE(image);
  EXPECT_TRUE(std::equal(image->Bytes().begin(), image->Bytes().end(), content.begin()));
  EXPECT_EQ(image->Bytes().size(), 520u);

  content.resize(519);
  EXPECT_FALSE(MbrImage::FromFileBytes(content));
}

TEST(MbrImage, GeometryAndEntriesAtTheirOffsets) {
  std::array<uint8_t, kSectorSize> sector{};
  sector[510] = 0x12;  // no signature: nothing is tested
  MbrImage image = MbrImage::FromParts(DiskGeometry{130, 16, 63, 512}, sector);
  const auto& b = image.Bytes();
  // The header is four 16-bit numbers, low byte first: 512 is stored as 00 02.
  EXPECT_EQ((std::array<uint8_t, 8>{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}),
            (std::array<uint8_t, 8>{130, 0, 16, 0, 63, 0, 0x00, 0x02}));
  EXPECT_EQ(image.Geometry(), (DiskGeometry{130, 16, 63, 512}));

  const auto entry = Bytes({0x80, 1, 1, 0, 7});
  for (int k = 1; k <= 4; ++k) {
    image.SetEntry(k, entry);
    // The sector follows the 8 header bytes, so its table at 446 lies at 454 in the image; the
    // type is byte 4 of an entry.
    EXPECT_EQ(image.Bytes()[454 + 16 * (k - 1) + 4], 7) << k;
    EXPECT_EQ(image.Entry(k), entry);
  }
  // Byte 510 of the sector, still as given: writing entries neither needs nor repairs a signature.
  EXPECT_EQ(image.Bytes()[518], 0x12);
  EXPECT_THROW(image.Entry(5), std::out_of_range);
}

TEST(PartitionEntry, FieldsRoundTrip) {
  const auto raw = Bytes({0x80, 0x01, 0x41, 0x02, 0x0C, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x01, 0xB0, 0x0F, 0});
  const PartitionEntry e = PartitionEntry::FromBytes(raw);
  // The byte 0x41 holds sector 1 and, in its top two bits, cylinder bit 8; with the low byte 0x02
  // that makes 0x102. The count's bytes 01 B0 0F 00 are 0x0FB001, or 1028097.
  EXPECT_EQ(ChsCylinder(e.StartSectorCyl, e.StartCylLow), 0x102);
  EXPECT_EQ(e.StartLba, 63u);
  EXPECT_EQ(e.SectorCount, 1028097u);
  EXPECT_EQ(e.ToBytes(), raw);
}
