// The companion files beside an image: what becomes of the chain file and the
// GPT file, each on its own, as a table of the files a folder can hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "mbr/companionfiles.h"
#include "mbr/imagefingerprint.h"
#include "testkit/testkit.h"

namespace mbr {
namespace {

namespace fs = std::filesystem;
using S = CompanionState;

// The image and its chain file both carry this value and kExtendedStart, so Chain(kSignature) fits
// ImageWithExtended and any other signature does not.
constexpr uint32_t kSignature = 0x12345678;
constexpr uint32_t kExtendedStart = 4096;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before ReadCompanionFiles looks. An existing file is truncated first.
void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<std::streamsize>(bytes.size()));
}

// An image with an extended entry at kExtendedStart and the disk signature.
MbrImage ImageWithExtended() {
  std::array<uint8_t, kSectorSize> sector{};
  SetBootSignature(sector);
  PutLe32(&sector[440], kSignature);
  PartitionEntry e;
  // 0x05 marks an extended partition; its start is the address that the chain file names as
  // ExtendedStart.
  e.PartType = 0x05;
  e.StartLba = kExtendedStart;
  e.SectorCount = 8192;
  const EntryBytes b = e.ToBytes();
  std::copy(b.begin(), b.end(), sector.begin() + TableEntryOffset(1));
  return MbrImage::FromParts(DiskGeometry{}, sector);
}

// One EBR with a boot signature but no entries: enough to be read as a chain, without any logical
// partition.
ChainFile Chain(uint32_t signature) {
  ChainFile c;
  c.DiskSignature = signature;
  c.ExtendedStart = kExtendedStart;
  ChainLink link;
  link.Table = kExtendedStart;
  SetBootSignature(link.Sector);
  c.Records.push_back(link);
  return c;
}

// Only the primary copy is filled, its header and entries left as zeros: a result of Taken here
// rests on the file's form and the fingerprint, not on a valid GPT header.
GptFile Gpt(const ImageFingerprint& fingerprint) {
  GptFile g;
  g.DiskSectors = 131072;
  g.Fingerprint = fingerprint;
  GptCopy copy;
  copy.HeaderLba = 1;
  copy.EntriesLba = 2;
  copy.Header.assign(512, 0);
  copy.Entries.assign(32 * 512, 0);
  g.Primary = copy;
  return g;
}

TEST(CompanionFiles, EachCompanionAbsentTakenOrNotTakenWithItsReason) {
  testkit::ScratchFolder dir("companions");
  const MbrImage image = ImageWithExtended();
  const ImageFingerprint own = FingerprintOf(image.Bytes());
  ImageFingerprint other = own;
  // A single flipped bit makes it the fingerprint of another image.
  other[0] ^= 1;
  const fs::path ebr = dir / "DISK0.EBR", gpt = dir / "DISK0.GPT";
  std::vector<uint8_t> longGpt = EncodeGptFile(Gpt(own));
  longGpt.resize(kMaxGptFileSize + 1);
  struct Case {
    const char* what;
    std::function<void()> make;
    // The expected states; error and notRegular below are compared only where the chain is
    // Unreadable.
    S chain, gpt;
    int error = 0;
    bool notRegular = false;
  };
  const Case cases[] = {
      {"none beside", [] {}, S::Absent, S::Absent},
      {"both taken",
       [&] {
         Write(ebr, EncodeChainFile(Chain(kSignature)));
         Write(gpt, EncodeGptFile(Gpt(own)));
       },
       S::Taken, S::Taken},
      {"another disk's chain, another image's GPT",
       [&] {
         // The extended start still agrees, so the signature alone makes this OtherImage.
         Write(ebr, EncodeChainFile(Chain(kSignature + 1)));
         Write(gpt, EncodeGptFile(Gpt(other)));
       },
       S::OtherImage, S::OtherImage},
      {"neither of its kind",
       [&] {
         Write(ebr, std::vector<uint8_t>(100, 'A'));
         // A well-formed chain file under the GPT name is Malformed, not OtherImage.
         Write(gpt, EncodeChainFile(Chain(kSignature)));
       },
       S::Malformed, S::Malformed},
      {"a GPT file longer than any", [&] { Write(gpt, longGpt); }, S::Absent, S::Malformed},
      {"folders", [&] {
         fs::create_directory(ebr);
         fs::create_directory(gpt);
       }, S::Unreadable, S::Unreadable, EISDIR},
      {"FIFOs (never opened for reading)",
       [&] {
         // With no writer, a blocking open for reading would hang the test here. A failed ASSERT
         // leaves only this lambda, not the test.
         ASSERT_EQ(::mkfifo(ebr.c_str(), 0600), 0);
         ASSERT_EQ(::mkfifo(gpt.c_str(), 0600), 0);
       }, S::Unreadable,
       S::Unreadable, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share the two names; remove_all clears files, folders and FIFOs alike and accepts
    // a missing path.
    fs::remove_all(ebr), fs::remove_all(gpt);
    c.make();
    // DISK0.MBR itself is never created: the path only supplies the names, and the image's bytes
    // are passed in.
    const CompanionFiles read = ReadCompanionFiles((dir / "DISK0.MBR").string(), image.Bytes());
    EXPECT_EQ(read.Chain.Read.Path, ebr.string());
    EXPECT_EQ(read.Gpt.Read.Path, gpt.string());
    EXPECT_EQ(read.Chain.Read.State, c.chain);
    EXPECT_EQ(read.Gpt.Read.State, c.gpt);
    // Parsed content is handed out only with Taken, so a rejected file leaves the optional empty.
    EXPECT_EQ(read.Chain.Chain.has_value(), c.chain == S::Taken);
    EXPECT_EQ(read.Gpt.Gpt.has_value(), c.gpt == S::Taken);
    if (c.chain == S::Unreadable) {
      EXPECT_EQ(read.Chain.Read.NotRegular, c.notRegular);
      EXPECT_EQ(read.Gpt.Read.NotRegular, c.notRegular);
      if (!c.notRegular) {
        EXPECT_EQ(read.Chain.Read.Error, c.error);
        EXPECT_EQ(read.Gpt.Read.Error, c.error);
      }
    }
  }
}

TEST(CompanionFiles, LookedUpUnderTheCompanionNamesOfTheImage) {
  testkit::ScratchFolder dir("companions");
  const MbrImage image = ImageWithExtended();
  Write(dir / "disk0.ebr", EncodeChainFile(Chain(kSignature)));
  Write(dir / "disk0.gpt", EncodeGptFile(Gpt(FingerprintOf(image.Bytes()))));
  const CompanionFiles lower = ReadCompanionFiles((dir / "disk0.mbr").string(), image.Bytes());
  EXPECT_EQ(lower.Chain.Read.State, S::Taken);
  EXPECT_EQ(lower.Gpt.Read.State, S::Taken);
  EXPECT_EQ(*lower.Gpt.Gpt, Gpt(FingerprintOf(image.Bytes())));
  // Exact names only: DISK0.MBR does not take disk0.ebr.
  const CompanionFiles upper = ReadCompanionFiles((dir / "DISK0.MBR").string(), image.Bytes());
  // This holds only on a case-sensitive file system; elsewhere the lower-case files would be
  // found.
  EXPECT_EQ(upper.Chain.Read.State, S::Absent);
  EXPECT_EQ(upper.Gpt.Read.State, S::Absent);
}

}  // namespace
}  // namespace mbr
