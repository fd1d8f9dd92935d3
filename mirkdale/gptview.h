// The partitions as the disk's GUID partition table defines them, as a Linux
// user lists them with sfdisk -l, with the GPT's findings: for the screen
// (lines) and for --json (one object). The copy shown is the primary when it
// is intact, else the backup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bios/biosdisk.h"
#include "mbr/gpt.h"
#include "mbr/gptcheck.h"

namespace dos {

struct GptView {
  uint64_t DiskSectors = 0;
  const char* Copy = nullptr;  // "primary", "backup", or null: neither copy intact
  std::optional<mbr::GptHeader> Header;  // of that copy
  std::vector<mbr::GptPartition> Partitions;
  std::vector<mbr::GptFinding> Findings;
};

// The view of a disk's GPT; nullopt when neither copy carries the signature.
std::optional<GptView> MakeGptView(const mbr::GptReading& gpt, const SectorBuffer& mbrSector, uint64_t diskSectors);

// UTF-8 lines: an empty line, a heading, a column line, one line per
// partition (number, first and last sector, size in MiB, type, name, with the
// type's GUID and the partition's own below); then the findings.
std::vector<std::string> GptViewLines(const GptView& view);

// {"copy", "disk_guid", "first_usable", "last_usable", "partitions": [...], "findings": [...]}.
nlohmann::ordered_json GptViewJson(const GptView& view);

}  // namespace dos
