// mirkdale's report as text: its lines on the screen (CP437 shown in UTF-8)
// and in the protocol file, and what the screen alone says besides (the BIOS
// notes, the table check and the table's own view, the files written).
#pragma once

#include <memory>
#include <string>

#include "dos/console.h"
#include "mirkdale/protocolfile.h"
#include "mirkdale/runoutput.h"
#include "scan/scanreport.h"

namespace dos {

// The screen's own failures are the console's to report (Finish gives 0); a
// run that ends early leaves an unfinished protocol out (Abort): the older
// file stays.
class TextOutput : public RunOutput {
 public:
  // `screen` may be null (with --json the protocol alone is text); an empty
  // `protocolName` writes no protocol. The protocol file is created here.
  TextOutput(Terminal* screen, const std::string& protocolName);

  void ReportLine(std::size_t indent, std::string_view text) override;
  void BiosNote(const std::string& line) override;
  void GeometryFailed(const std::string& error) override;
  void TableCheck(const SectorBuffer& mbrSector, const DriveGeometry& drive,
                  std::optional<uint64_t> diskSectors) override;
  void Table(const TableView& view) override;
  void Gpt(const GptView& view) override;
  void Recovery(const RecoveryResult& recovery) override;
  void BinarySaved(const std::string& name) override;
  void ReportComplete() override;
  void RecoveredImage(const RecoveryResult& recovery, const std::string& name) override;
  void RecoveredImageSaved(const RecoveryResult& recovery, const std::string& name) override;
  void GptRepaired(const GptRepair& repair, const std::string& image, const std::string& gptFile) override;

 private:
  void ScreenUtf8(const std::string& line);

  Terminal* screen_;
  std::string protocolName_;
  std::unique_ptr<ProtocolFile> protocol_;
  ScanReport report_;  // the search's lines come through it
};

}  // namespace dos
