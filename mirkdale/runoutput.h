// What mirkdale's run hands to its outputs, in the order it happens: the
// geometry, the report's lines, the scan's findings as data (ScanObserver),
// the table check, the table's own view, the search's result and the files
// written. The run never knows how an output shows them: the screen and the
// protocol take the lines (TextOutput), --json the data (JsonOutput). Every
// event has an empty default, so an output overrides only what it shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bios/geometry.h"
#include "mirkdale/gptview.h"
#include "mirkdale/tableview.h"
#include "recovery/gptrepair.h"
#include "recovery/recoveryrun.h"
#include "scan/scanner.h"

namespace dos {

// The files of a run (UTF-8 names, as opened); empty for one not written.
struct RunFiles {
  std::string Binary;
  std::string Protocol;
  std::string RecoveredImage;
  std::string RecoveredChain;  // the chain file of the recovered image's logical partitions
};

class RunOutput : public ScanObserver {
 public:
  // A line of the report (CP437): the screen's and the protocol's.
  virtual void ReportLine(std::size_t /*indent*/, std::string_view /*text*/) {}
  // What the BIOS services said about themselves, for the screen alone
  // ("Int 13 extensions found").
  virtual void BiosNote(const std::string& /*line*/) {}
  // The geometry as the BIOS gave it; when it is no use, the binary file is
  // closed, the reason follows (GeometryFailed: the report ends there) and the run ends.
  virtual void Geometry(const GeometryResult& /*result*/) {}
  virtual void GeometryFailed(const std::string& /*error*/) {}
  // After the scan: the check of the MBR read, and the partitions its table defines.
  virtual void TableCheck(const SectorBuffer& /*mbrSector*/, const DriveGeometry& /*drive*/,
                          std::optional<uint64_t> /*diskSectors*/) {}
  virtual void Table(const TableView& /*view*/) {}
  // After the table's view: the disk's GUID partition table, when it has one.
  virtual void Gpt(const GptView& /*view*/) {}
  // With "/r": the search's result, after the report.
  virtual void Recovery(const RecoveryResult& /*recovery*/) {}
  // The binary file is complete on the disk.
  virtual void BinarySaved(const std::string& /*name*/) {}
  // The report is complete: the protocol is closed.
  virtual void ReportComplete() {}
  // With "/r", before the recovered image is written: its name, or empty when
  // the search found nothing to write; then once it is written.
  virtual void RecoveredImage(const RecoveryResult& /*recovery*/, const std::string& /*name*/) {}
  virtual void RecoveredImageSaved(const RecoveryResult& /*recovery*/, const std::string& /*name*/) {}
  // With "/r" on a GPT disk with one copy intact: the image and GPT file
  // rebuilt from it are written (in place of the search's).
  virtual void GptRepaired(const GptRepair& /*repair*/, const std::string& /*image*/, const std::string& /*gptFile*/) {}
  // The run is over; `files` are those written. An output that could not be
  // written gives its errno here (standard output is gone), else 0.
  virtual int Finish(const RunFiles& /*files*/) { return 0; }
  // The run ends early (a file error): what has been said is closed off, so
  // that what was written stays readable.
  virtual void Abort(const std::string& /*reason*/) {}
};

}  // namespace dos
