/*
 * Sends the results of a run to two optional places, the screen and the protocol file; a null
 * screen or an empty protocol name switches that one off. Report lines reach both through the
 * callback in report_, which ends in ReportLine. Notes, table views and saved messages go to the
 * screen alone. The protocol is committed by ReportComplete, or by GeometryFailed when the run has
 * no geometry to go on with.
 */
#include "mirkdale/textoutput.h"

#include "cli/tablefindings.h"
#include "dos/dostext.h"
#include "mbr/ebrchainfile.h"
#include "recovery/recoveryreport.h"

namespace dos {

// The callback keeps this object's address, so a copied or moved object would still report through
// the old one.
TextOutput::TextOutput(Terminal* screen, const std::string& protocolName)
    : screen_(screen),
      protocolName_(protocolName),
      report_([this](std::size_t indent, std::string_view text) { ReportLine(indent, text); }) {
  if (!protocolName.empty()) protocol_ = std::make_unique<ProtocolFile>(protocolName);
}

// The text is in DOS bytes, hence Write and not WriteUtf8: the screen shows control bytes as
// glyphs.
void TextOutput::ReportLine(std::size_t indent, std::string_view text) {
  if (screen_) {
    screen_->WriteBlanks(indent);
    screen_->Write(text);
    screen_->EndLine();
  }
  if (protocol_) protocol_->Line(indent, text);
}

// For lines with file names, which are UTF-8. It checks for a missing screen, so callers need not.
void TextOutput::ScreenUtf8(const std::string& line) {
  if (!screen_) return;
  screen_->WriteUtf8(line);
  screen_->EndLine();
}

void TextOutput::BiosNote(const std::string& line) {
  if (screen_) screen_->WriteLine(line);
}

void TextOutput::GeometryFailed(const std::string& error) {
  // The files stay behind as created.
  if (protocol_) protocol_->Commit();
  if (screen_) screen_->WriteLine(error);
}

void TextOutput::TableCheck(const SectorBuffer& mbrSector, const DriveGeometry& drive,
                            std::optional<uint64_t> diskSectors) {
  // The check of the table is for the screen only: the protocol holds the report.
  if (screen_) WriteTableCheckBlock(*screen_, mbrSector, drive, diskSectors);
}

void TextOutput::Table(const TableView& view) {
  if (!screen_) return;
  for (const std::string& line : TableViewLines(view)) screen_->WriteLine(line);
}

void TextOutput::Gpt(const GptView& view) {
  for (const std::string& line : GptViewLines(view)) ScreenUtf8(line);
}

void TextOutput::Recovery(const RecoveryResult& recovery) {
  ReportRecovery(report_, recovery);
}

void TextOutput::BinarySaved(const std::string& name) { ScreenUtf8("Data saved to " + name); }

// The commit comes first, so a commit that throws is not followed by a message that the protocol
// was saved.
void TextOutput::ReportComplete() {
  if (!protocol_) return;
  protocol_->Commit();
  ScreenUtf8("Protocol saved to " + protocolName_);
}

// An empty name means that no table was recovered. With a name, only missing boot code is worth a
// line, with its reason.
void TextOutput::RecoveredImage(const RecoveryResult& recovery, const std::string& name) {
  if (name.empty()) {
    ScreenUtf8("No partition found: no recovered table written");
  } else if (recovery.BootFrom == RecoveryResult::BootArea::None) {
    ScreenUtf8("No boot code for the recovered table (" + recovery.DefaultMbrError + ")");
  }
}

void TextOutput::RecoveredImageSaved(const RecoveryResult& recovery, const std::string& name) {
  ScreenUtf8("Recovered table saved to " + name);
  // Logical partitions go to a second file, named after the image.
  if (recovery.Chain) {
    const std::size_t n = recovery.Chain->Records.size();
    ScreenUtf8(GroupedNumber(n) + (n == 1 ? " logical partition saved to " : " logical partitions saved to ") +
               mbr::ChainFileName(name));
  }
}

void TextOutput::GptRepaired(const GptRepair& repair, const std::string& image, const std::string& gptFile) {
  ScreenUtf8(repair.Line);
  ScreenUtf8("Recovered table saved to " + image);
  // The primary table is dereferenced unchecked, so the repair must hold one.
  const std::size_t n = mbr::GptPartitions(*repair.File.Primary).size();
  ScreenUtf8("GUID partition table with " + std::to_string(n) + (n == 1 ? " partition" : " partitions") +
             " saved to " + gptFile);
}

}  // namespace dos
