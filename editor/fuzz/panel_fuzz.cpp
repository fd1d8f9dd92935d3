// orvane's edit-panel arithmetic and its table and hex texts, without Qt:
// arbitrary field values and header geometries through ChsToSectors and
// SectorsToChs (as the panel holds them: 32-bit fields, 16-bit header words),
// arbitrary entries through the table row and hex line, and arbitrary type
// texts through the type box's rules.
// Input layout: 6 header/geometry bytes (cylinders, heads, sectors; 16 bits
// each), 24 bytes of six 32-bit fields (start cyl/head/sector, end
// cyl/head/sector), 8 bytes start sector and count (32 bits each), 16 bytes of
// an entry, then the type text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/numtext.h"
#include "editor/chsextent.h"
#include "editor/partitiontypes.h"
#include "editor/rowtext.h"
#include "mbr/mbrimage.h"

namespace {

// A broken rule names its line before the fuzzer stops.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define CHECK(ok) CheckAt((ok), __LINE__)

int32_t Field(const uint8_t* p) { return static_cast<int32_t>(mbr::GetLe32(p)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 54) return 0;
  PanelGeometry g;
  g.Cylinders = mbr::GetLe16(data);
  g.Heads = mbr::GetLe16(data + 2);
  g.SectorsPerTrack = mbr::GetLe16(data + 4);

  // The CHS fields as the panel reads them: any 32-bit value the edits hold.
  ChsExtent x;
  x.Start = {Field(data + 6), Field(data + 10), Field(data + 14)};
  x.End = {Field(data + 18), Field(data + 22), Field(data + 26)};
  (void)ChsToSectors(x, g);

  // Sector numbers to CHS and back: the start always comes back (its cylinder
  // is never limited), the count whenever the end lies below cylinder 1023.
  const int64_t start = static_cast<uint32_t>(mbr::GetLe32(data + 30));
  const int64_t count = static_cast<uint32_t>(mbr::GetLe32(data + 34));
  const auto chs = SectorsToChs(start, count, g);
  CHECK(chs.has_value() == (g.Heads > 0 && g.SectorsPerTrack > 0));
  if (chs) {
    CHECK(chs->Start.Sector >= 1 && chs->Start.Sector <= g.SectorsPerTrack && chs->Start.Head < g.Heads);
    CHECK(chs->End.Sector >= 1 && chs->End.Sector <= g.SectorsPerTrack && chs->End.Head < g.Heads);
    const SectorExtent back = ChsToSectors(*chs, g);
    CHECK(back.StartSect == start);
    // The end's own cylinder, before the limit to the disk's last one.
    const int64_t last = static_cast<uint32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(count) - 1u);
    if (last / g.SectorsPerTrack / g.Heads < 1023) {
      CHECK(chs->End.Cyl == last / g.SectorsPerTrack / g.Heads);
      CHECK(back.SectCount == last - start + 1);
    }
  }
  for (const int64_t v : {g.Cylinders, int64_t{Field(data + 6)}, -int64_t{Field(data + 10)}})
    CHECK(ToHeaderWord(v) == (v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v));

  // The table row and hex line of an entry decoded under the header's geometry.
  mbr::EntryBytes raw{};
  std::copy(data + 38, data + 54, raw.begin());
  const mbr::PartitionRow row = mbr::DecodeEntry(raw, static_cast<uint16_t>(g.Heads),
                                                 static_cast<uint16_t>(g.SectorsPerTrack));
  const auto cells = TableRowCells(1 + data[0] % 4, row);
  CHECK(cells[1] == (row.Active ? "A" : "") && cells[8] == "$" + HexByteText(raw[4]));
  const std::string line = HexLineText("Partition 1:", raw);
  CHECK(line.size() == 12 + 16 * 3);
  for (std::size_t i = 0; i < raw.size(); ++i) CHECK(line.compare(13 + 3 * i, 2, HexByteText(raw[i])) == 0);

  // The type box: a text's leading number, the item of a type, an unlisted type's item.
  const std::string text(reinterpret_cast<const char*>(data + 54), size - 54);
  bool failed = false;
  const int64_t type = LeadingTypeNumber(text, failed, -1);
  if (failed) CHECK(type == -1);
  const auto& items = PartitionTypeItems();
  const int index = FindTypeItem(items, type);
  CHECK(index >= -1 && index < static_cast<int>(items.size()));
  const std::string unlisted = UnlistedTypeItem(type, text);
  bool again = false;
  CHECK(LeadingTypeNumber(unlisted, again, -1) == (type & 0xFF) && !again);
  return 0;
}
