/*
 * Turns one reading of a GUID partition table into a plain GptView, then renders that view as text
 * lines or as a JSON object. MakeGptView does the choosing and checking once, so both renderers
 * work from the same copy, partitions and findings and never go back to the disk. A view without a
 * Header is still a valid result: it has no partitions but keeps its findings, and both renderers
 * handle it.
 */
#include "mirkdale/gptview.h"

#include <cstdio>

#include "mbr/gpttypes.h"
#include "mirkdale/tableview.h"

namespace dos {

namespace {

using json = nlohmann::ordered_json;

// Right-aligns in at least width characters; a longer number is not cut but pushes the columns
// after it to the right.
std::string Number(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*llu", width, static_cast<unsigned long long>(value));
  return text;
}

// LastLba is inclusive, hence the + 1: 2048 to 4095 is 2048 sectors. A reversed range counts as 0,
// as the unsigned subtraction would otherwise wrap to a huge size.
uint64_t Sectors(const mbr::GptPartition& p) { return p.LastLba >= p.FirstLba ? p.LastLba - p.FirstLba + 1 : 0; }

std::string TypeText(const mbr::GptPartition& p) {
  const char* name = mbr::GptTypeName(p.Type);
  return name ? name : "unknown";
}

}  // namespace

std::optional<GptView> MakeGptView(const mbr::GptReading& gpt, const SectorBuffer& mbrSector, uint64_t diskSectors) {
  if (!gpt.Present()) return std::nullopt;
  GptView view;
  view.DiskSectors = diskSectors;
  // Copy and Header are set together here, so GptViewLines may build a string from Copy once it
  // has seen a Header.
  if (const mbr::GptCopy* intact = gpt.Intact()) {
    view.Copy = intact == &*gpt.Primary ? "primary" : "backup";
    view.Header = mbr::DecodeGptHeader(intact->Header);
    view.Partitions = mbr::GptPartitions(*intact);
  }
  // Outside the branch above, so the findings are there even when neither copy is intact.
  view.Findings = mbr::CheckGpt(gpt, mbrSector, diskSectors);
  return view;
}

std::vector<std::string> GptViewLines(const GptView& view) {
  std::vector<std::string> lines{""};
  if (!view.Header) {
    lines.push_back("GUID partition table: neither copy is intact, no partitions to show");
  } else {
    lines.push_back("Partitions as the GUID partition table defines them (" + std::string(view.Copy) +
                    " copy, disk GUID " + mbr::GuidText(view.Header->DiskGuid) + "):");
    lines.push_back("  Nr         First          Last    Size MiB  Type / Name");
    for (const mbr::GptPartition& p : view.Partitions) {
      std::string mib = MibText(Sectors(p));
      // Pads to the 12 characters of the "Size MiB" column; the widths 3, 13 and 14 below match
      // the heading in the same way.
      if (mib.size() < 12) mib.insert(0, 12 - mib.size(), ' ');
      lines.push_back("  " + Number(static_cast<uint64_t>(p.Number), 3) + Number(p.FirstLba, 13) +
                      Number(p.LastLba, 14) + mib + "  " + TypeText(p) + (p.Name.empty() ? "" : " / " + p.Name));
      lines.push_back("       type " + mbr::GuidText(p.Type) + ", partition " + mbr::GuidText(p.Unique));
    }
  }
  for (const mbr::GptFinding& f : view.Findings) lines.push_back("  " + mbr::GptFindingLine(f));
  return lines;
}

json GptViewJson(const GptView& view) {
  json partitions = json::array();
  for (const mbr::GptPartition& p : view.Partitions) {
    const char* name = mbr::GptTypeName(p.Type);
    partitions.push_back(json{{"number", p.Number},
                              {"start", p.FirstLba},
                              {"last", p.LastLba},
                              {"sectors", Sectors(p)},
                              {"size_mib", MibText(Sectors(p))},
                              {"type", mbr::GuidText(p.Type)},
                              {"type_name", name ? json(name) : json(nullptr)},
                              {"guid", mbr::GuidText(p.Unique)},
                              {"name", p.Name},
                              {"attributes", p.Attributes}});
  }
  json findings = json::array();
  for (const mbr::GptFinding& f : view.Findings) {
    std::string severity = mbr::SeverityName(f.Level);
    // Setting bit 0x20 lowers an ASCII letter, 'E' (0x45) to 'e' (0x65), and leaves one already
    // lower as it is.
    for (char& c : severity) c = static_cast<char>(c | 0x20);
    findings.push_back(json{{"severity", severity}, {"text", mbr::GptFindingText(f)}});
  }
  // Missing values become JSON null, so the keys are the same for every view. Copy is tested first
  // because a json string can't be built from a null pointer.
  return json{{"copy", view.Copy ? json(view.Copy) : json(nullptr)},
              {"disk_guid", view.Header ? json(mbr::GuidText(view.Header->DiskGuid)) : json(nullptr)},
              {"first_usable", view.Header ? json(view.Header->FirstUsableLba) : json(nullptr)},
              {"last_usable", view.Header ? json(view.Header->LastUsableLba) : json(nullptr)},
              {"disk_sectors", view.DiskSectors},
              {"partitions", partitions},
              {"findings", findings}};
}

}  // namespace dos
