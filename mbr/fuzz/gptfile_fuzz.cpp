// Arbitrary bytes as a GPT file, and as a small disk whose GUID partition
// table is read and checked. A GPT file that decodes encodes back to the same
// bytes; reading, the check and moving an intact copy stay within the disk,
// and a copy moved from an intact one is intact in its new place or refused.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mbr/gpt.h"
#include "mbr/gptcheck.h"
#include "mbr/gptfile.h"
#include "testkit/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto file = mbr::DecodeGptFile(bytes)) {
    CHECK(mbr::EncodeGptFile(*file) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
    CHECK(file->Primary || file->Backup);
    for (const auto* copy : {&file->Primary, &file->Backup})
      if (*copy) CHECK((*copy)->Header.size() == file->SectorSize);
  }
  // The same bytes as a disk of 512-byte sectors; the first byte's low bits
  // add sectors beyond them (read as zeros), so that a backup may lie past the input.
  const uint64_t sectors = size / mbr::kSectorSize + (size ? data[0] % 4 : 0);
  if (sectors < 3) return 0;
  const auto read = [&](uint64_t lba, uint32_t count, uint8_t* out) {
    CHECK(lba < sectors && count <= sectors - lba);
    for (uint64_t i = 0; i < count * mbr::kSectorSize; ++i) {
      const uint64_t at = lba * mbr::kSectorSize + i;
      out[i] = at < size ? data[at] : 0;
    }
    return true;
  };
  const mbr::GptReading gpt = mbr::ReadGpt(read, sectors, mbr::kSectorSize);
  std::array<uint8_t, mbr::kSectorSize> mbrSector{};
  std::copy_n(data, std::min(size, mbr::kSectorSize), mbrSector.begin());
  const std::vector<mbr::GptFinding> findings = mbr::CheckGpt(gpt, mbrSector, sectors);
  for (const mbr::GptFinding& f : findings) CHECK(!mbr::GptFindingLine(f).empty());
  if (const mbr::GptCopy* intact = gpt.Intact()) {
    CHECK(mbr::GptPartitions(*intact).size() <= mbr::DecodeGptHeader(intact->Header)->EntryCount);
    const mbr::GptCopy moved = mbr::MirroredGptCopy(*intact, mbr::kSectorSize);
    if (mbr::CheckGptCopy(moved, sectors, mbr::kSectorSize) == mbr::GptProblem::None)
      CHECK(mbr::MirroredGptCopy(moved, mbr::kSectorSize) == *intact);
  }
  return 0;
}
