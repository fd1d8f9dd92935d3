/*
 * Translates between the text of an sfdisk dump and a DOS partition table: four entries plus a
 * list of logical partitions. Reading splits the text into numbered lines, checks the headers,
 * parses each partition line on its own, and only then gives the partitions their numbers. The
 * first problem ends the reading and is returned with its line in place of a script, so a caller
 * never gets half a table. Writing prints the stored entries and then runs the result through the
 * reader, to learn whether the lines need names. Nothing here keeps state between calls.
 */
#include "editor/sfdiskscript.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "editor/logicalchain.h"
#include "mbr/partitiontypes.h"
#include "support/gettext.h"

namespace {

// Entries take the numbers 1 to 4, so 5 is the first logical number, whether or not all four
// entries are used.
constexpr int kFirstLogical = mbr::kEntryCount + 1;

// The carriage return counts as blank, so files with CR LF line ends read the same as those with
// LF. The result is a view into s and lives no longer than its text.
std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The limit of 19 digits keeps v from overflowing: 9999999999999999999 still fits in 64 bits,
// while 20 digits may not. Signs, inner blanks and an empty text give nullopt.
std::optional<uint64_t> Decimal(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// "b", "83", "0x0c", or one of sfdisk's upper-case shortcuts.
std::optional<uint8_t> PartitionType(std::string_view s) {
  // The shortcuts go before the hex digits and are case-sensitive: "E" is 0x05, but "e" and "0xE"
  // are 0x0E. Upper-case letters that are no shortcut, such as "B", fall through and are read as
  // hex.
  if (s.size() == 1) {
    switch (s[0]) {
      case 'L': return 0x83;  // Linux
      case 'S': return 0x82;  // Linux swap
      case 'E': return 0x05;  // extended
      case 'X': return 0x85;  // Linux extended
      case 'U': return 0xEF;  // EFI system
      case 'R': return 0xFD;  // Linux RAID
      case 'V': return 0x8E;  // Linux LVM
      default: break;
    }
  }
  // A bare "0x" keeps its prefix, since nothing follows it, and is then refused because x is no
  // hex digit.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty() || s.size() > 2) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    unsigned d;
    if (IsDigit(c)) d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    v = v * 16 + d;
  }
  return static_cast<uint8_t>(v);
}

struct Line {
  int Number = 0;
  std::string_view Text;
};

// Blank lines and # comments are dropped but still counted, so that Number matches what an editor
// shows. The views point into text, which must outlive the result.
std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  // With no further line break, end becomes the size of the text and pos one more, which ends the
  // loop. A final line break only yields an empty line, which is dropped.
  for (std::size_t pos = 0; pos <= text.size(); ++number) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    if (!line.empty() && line[0] != '#') lines.push_back({number + 1, line});
    pos = end + 1;
  }
  return lines;
}

// A header is "name: value" with nothing of a partition line in it.
bool IsHeader(std::string_view line) {
  return line.find(':') != std::string_view::npos && line.find('=') == std::string_view::npos &&
         line.find(',') == std::string_view::npos;
}

// The detail is copied, because the views passed in belong to the script's text and the problem
// may outlive it.
ScriptProblem Problem(ScriptFault fault, int line, std::string_view detail = {}) {
  return ScriptProblem{fault, line, std::string(detail)};
}

// A partition line as written, before it gets its entry.
struct PartitionLine {
  int Line = 0;
  int Number = 0;  // from the device name; 0 when the line has none
  ScriptPartition Partition;
};

std::optional<ScriptProblem> ReadPartitionLine(const Line& line, PartitionLine& out) {
  out.Line = line.Number;
  std::string_view fields = line.Text;
  // A colon makes a device name only where it stands before the first "=".
  const std::size_t colon = fields.find(':');
  if (colon != std::string_view::npos && colon < fields.find('=')) {
    // "/dev/sdb1 :" -> 1, as sfdisk takes the number from the device name.
    const std::string_view name = Trim(fields.substr(0, colon));
    // Walks back over the digits at the end: "/dev/nvme0n1p5" gives 5, not 0 or 1. A name that
    // ends without a digit leaves an empty text, which Decimal refuses.
    std::size_t digits = name.size();
    while (digits > 0 && IsDigit(name[digits - 1])) --digits;
    const auto number = Decimal(name.substr(digits));
    if (!number || *number == 0 || *number > 1000) return Problem(ScriptFault::NoNumber, line.Number, name);
    out.Number = static_cast<int>(*number);
    fields = fields.substr(colon + 1);
  }
  bool haveStart = false, haveSize = false;
  while (!fields.empty()) {
    const std::size_t comma = fields.find(',');
    const std::string_view field = Trim(fields.substr(0, comma));
    fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
    // An empty field, as after a trailing comma, is skipped without complaint.
    if (field.empty()) continue;
    const std::size_t eq = field.find('=');
    const std::string key = Lower(Trim(field.substr(0, eq)));
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(field.substr(eq + 1));
    if (eq == std::string_view::npos) {
      if (key != "bootable") return Problem(ScriptFault::UnknownField, line.Number, field);
      out.Partition.Bootable = true;
    } else if (key == "start" || key == "size") {
      const auto n = Decimal(value);
      if (!n) return Problem(ScriptFault::NotANumber, line.Number, field);
      // An entry stores start and size in 32 bits, so a larger number has to be refused before the
      // cast would cut it.
      if (*n > std::numeric_limits<uint32_t>::max()) return Problem(ScriptFault::TooLarge, line.Number, field);
      (key == "start" ? out.Partition.Start : out.Partition.Size) = static_cast<uint32_t>(*n);
      (key == "start" ? haveStart : haveSize) = true;
    } else if (key == "type" || key == "id") {
      const auto type = PartitionType(value);
      if (!type) return Problem(ScriptFault::BadType, line.Number, value);
      out.Partition.Type = *type;
    } else {
      return Problem(ScriptFault::UnknownField, line.Number, field);
    }
  }
  // Both fields must be written, though a size of 0 is accepted. The type may be missing and then
  // keeps the default of ScriptPartition.
  if (!haveStart || !haveSize) return Problem(ScriptFault::NoStartOrSize, line.Number);
  return std::nullopt;
}

// Expects a line that passed IsHeader: without a colon, the name and the value would both be the
// whole line.
std::optional<ScriptProblem> ReadHeader(const Line& line) {
  const std::size_t colon = line.Text.find(':');
  const std::string name = Lower(Trim(line.Text.substr(0, colon)));
  const std::string_view value = Trim(line.Text.substr(colon + 1));
  if (name == "label") {
    if (Lower(value) != "dos") return Problem(ScriptFault::OtherLabel, line.Number, value);
  } else if (name == "sector-size") {
    if (value != "512") return Problem(ScriptFault::SectorSize, line.Number, value);
  } else if (name == "unit") {
    if (Lower(value) != "sectors") return Problem(ScriptFault::Unit, line.Number, value);
  } else if (name != "label-id" && name != "device" && name != "first-lba") {
    // label-id belongs to the sector, not to the table; the device and the first
    // usable sector say nothing about the four entries.
    return Problem(ScriptFault::UnknownHeader, line.Number, name);
  }
  return std::nullopt;
}

std::string Replace(std::string text, std::string_view token, const std::string& by) {
  const std::size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), by);
  return text;
}

}  // namespace

ScriptReading ReadSfdiskScript(std::string_view text) {
  const std::vector<Line> lines = Lines(text);
  // The kind of table and the sector size decide first: the rest of a GPT
  // script or a 4096-byte one is not worth reading line by line.
  for (const Line& line : lines) {
    // A GPT script has GUIDs as types; without this first pass, a partition line standing before
    // the label would be reported as a bad type, not as the wrong kind of table.
    if (!IsHeader(line.Text)) continue;
    const std::string name = Lower(Trim(line.Text.substr(0, line.Text.find(':'))));
    if (name == "label" || name == "sector-size") {
      if (auto problem = ReadHeader(line)) return {std::nullopt, problem};
    }
  }
  std::vector<PartitionLine> partitions;
  for (const Line& line : lines) {
    if (IsHeader(line.Text)) {
      if (auto problem = ReadHeader(line)) return {std::nullopt, problem};
      continue;
    }
    PartitionLine p;
    if (auto problem = ReadPartitionLine(line, p)) return {std::nullopt, problem};
    partitions.push_back(p);
  }

  SfdiskScript script;
  // The numbers given so far, and the lowest logical number that may still be
  // free: each line costs a look-up in the set and the search for a free
  // logical number only moves forward, so a script of n lines is read in
  // O(n log n), however many lines lack a name.
  std::set<int> taken;
  std::vector<std::pair<int, ScriptPartition>> logical;
  int nextLogical = kFirstLogical;
  // Numbers are given in the order of the file. An unnamed first line takes 1, so a later line
  // named "sdb1" is then reported as given twice.
  for (PartitionLine& p : partitions) {
    if (p.Number == 0) {
      // sfdisk's choice for a line without a name: a logical partition where it
      // starts inside an extended one, else the lowest free primary entry.
      bool insideExtended = false;
      // Only entries placed by earlier lines are seen. Subtracting after the >= test avoids both
      // underflow and an overflowing Start + Size: an extended entry at 4096 with 1000 sectors
      // holds starts 4096 to 5095.
      for (const auto& e : script.Entries) {
        if (e && mbr::IsExtendedType(e->Type) && p.Partition.Start >= e->Start &&
            p.Partition.Start - e->Start < e->Size)
          insideExtended = true;
      }
      int number = 1;
      while (number <= mbr::kEntryCount && taken.contains(number)) ++number;
      // A fifth unnamed line becomes logical even if it starts outside every extended entry,
      // because no primary number is left.
      if (insideExtended || number > mbr::kEntryCount) {
        while (taken.contains(nextLogical)) ++nextLogical;
        number = nextLogical;
      }
      p.Number = number;
    }
    if (!taken.insert(p.Number).second)
      return {std::nullopt, Problem(ScriptFault::Twice, p.Line, std::to_string(p.Number))};
    if (p.Number >= kFirstLogical)
      logical.emplace_back(p.Number, p.Partition);
    else
      script.Entries[static_cast<std::size_t>(p.Number - 1)] = p.Partition;
  }
  // Named lines may come in any order, so the logical partitions are sorted by number. The numbers
  // themselves are then dropped and gaps close: 5 and 7 become the first and second logical
  // partition.
  std::stable_sort(logical.begin(), logical.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& l : logical) script.Logical.push_back(l.second);
  return {script, std::nullopt};
}

std::string ScriptProblemText(const ScriptProblem& problem) {
  const char* msgid = "";
  switch (problem.Fault) {
    case ScriptFault::OtherLabel:
      msgid = "The script is for a \"%s\" partition table; an MBR image holds a \"dos\" table only.";
      break;
    case ScriptFault::SectorSize:
      msgid = "The script is for sectors of %s bytes; an MBR image holds 512-byte sectors only.";
      break;
    case ScriptFault::Unit: msgid = "Line %u: only \"unit: sectors\" is understood, not \"%s\"."; break;
    case ScriptFault::UnknownHeader: msgid = "Line %u: unknown header \"%s\"."; break;
    case ScriptFault::UnknownField: msgid = "Line %u: \"%s\" is not understood."; break;
    case ScriptFault::NotANumber: msgid = "Line %u: \"%s\" is not a number of sectors."; break;
    case ScriptFault::TooLarge:
      msgid = "Line %u: \"%s\" is beyond what an MBR entry holds (4294967295 sectors).";
      break;
    case ScriptFault::BadType: msgid = "Line %u: \"%s\" is not an MBR partition type."; break;
    case ScriptFault::NoStartOrSize: msgid = "Line %u: a partition needs start= and size=."; break;
    case ScriptFault::NoNumber: msgid = "Line %u: \"%s\" names no partition number."; break;
    case ScriptFault::Twice: msgid = "Line %u: partition %s is given twice."; break;
  }
  // The catalogue's text is never used as a printf format.
  return Replace(Replace(GetText(msgid), "%u", std::to_string(problem.Line)), "%s", problem.Detail);
}

std::optional<std::array<mbr::EntryBytes, mbr::kEntryCount>> ScriptEntries(const SfdiskScript& script,
                                                                           const PanelGeometry& geometry) {
  // Without heads or sectors per track no CHS address can be computed, so no entries are returned
  // at all.
  if (geometry.Heads <= 0 || geometry.SectorsPerTrack <= 0) return std::nullopt;
  // Entries that the script does not give stay all zero, which clears them instead of keeping what
  // the table held.
  std::array<mbr::EntryBytes, mbr::kEntryCount> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& p = script.Entries[i];
    if (p) entries[i] = EntryOfExtent(p->Start, p->Size, p->Type, p->Bootable, geometry);
  }
  return entries;
}

namespace {

std::string PartitionText(uint32_t start, uint32_t size, uint8_t type, bool bootable) {
  char buffer[96];
  // The type must be printed in lower case: 0x0E as "E" would be read back as the shortcut for
  // 0x05.
  std::snprintf(buffer, sizeof buffer, "start=%12u, size=%12u, type=%x", start, size, type);
  return std::string(buffer) + (bootable ? ", bootable\n" : "\n");
}

std::string ScriptText(const std::array<mbr::EntryBytes, mbr::kEntryCount>& entries, uint32_t diskSignature,
                       const std::vector<ScriptPartition>& logical, bool named) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "label: dos\nlabel-id: 0x%08x\nunit: sectors\n\n", diskSignature);
  std::string text = buffer;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(entries[i]);
    // An entry without sectors counts as unused and gets no line. Names use the real index, so
    // with entries 1 and 3 in use the lines are mbr1 and mbr3.
    if (e.SectorCount == 0) continue;
    if (named) text += "mbr" + std::to_string(i + 1) + " : ";
    text += PartitionText(e.StartLba, e.SectorCount, e.PartType, e.BootIndicator == 0x80);
  }
  for (std::size_t i = 0; i < logical.size(); ++i) {
    if (named) text += "mbr" + std::to_string(kFirstLogical + i) + " : ";
    text += PartitionText(logical[i].Start, logical[i].Size, logical[i].Type, logical[i].Bootable);
  }
  return text;
}

}  // namespace

std::string WriteSfdiskScript(const std::array<mbr::EntryBytes, mbr::kEntryCount>& entries, uint32_t diskSignature,
                              const std::vector<ScriptPartition>& logical) {
  // Lines without names are numbered by sfdisk as ReadSfdiskScript numbers
  // them; where that would move an entry (an unused entry before a used one, a
  // partition starting inside an earlier extended one), every line is named.
  const std::string plain = ScriptText(entries, diskSignature, logical, false);
  const ScriptReading back = ReadSfdiskScript(plain);
  // If only entry 2 is used, its plain line reads back as number 1 and the places differ, so names
  // are written. When reading back fails, samePlaces is false and the loop never touches the
  // missing script.
  bool samePlaces = back.Script && back.Script->Logical == logical;
  for (std::size_t i = 0; samePlaces && i < entries.size(); ++i)
    samePlaces = back.Script->Entries[i].has_value() == (mbr::PartitionEntry::FromBytes(entries[i]).SectorCount != 0);
  return samePlaces ? plain : ScriptText(entries, diskSignature, logical, true);
}

// The four bytes at offset 440 are read lowest first: 78 56 34 12 gives 0x12345678, the form in
// which label-id prints it.
uint32_t DiskSignature(std::span<const uint8_t, mbr::kSectorSize> sector) { return mbr::GetLe32(sector.data() + 440); }
