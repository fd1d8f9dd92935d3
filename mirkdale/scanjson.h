// mirkdale --json: what the report holds as one JSON document. It is fed
// the same events as the report (through ScanObserver) and the results of
// the geometry and the search; it never reads the disk.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "bios/geometry.h"
#include "recovery/recoveryrun.h"
#include "scan/scanner.h"
#include "mbr/tablecheck.h"

namespace dos {

class ScanJson : public ScanObserver {
 public:
  ScanJson(int16_t disk, const std::string& version);

  // The files of the run (UTF-8 names); empty for those not written.
  void Files(const std::string& binary, const std::string& protocol, const std::string& recoveredImage);
  void Geometry(const GeometryResult& result);
  void Error(const std::string& text);
  void Recovery(const RecoveryResult& recovery, bool imageWritten);
  // The table check of the MBR read, as the screen shows it after the report.
  void Findings(const std::vector<mbr::Finding>& findings, std::optional<uint64_t> diskSectors);

  void Total(int32_t total) override;
  void Mbr(const SectorBuffer& sector) override;
  void Step(int step, uint32_t lba, const SectorBuffer* sector) override;
  void StepFound(ScannedKind kind, int32_t next) override;
  void Chain(const ChainEvent& event) override;

  const nlohmann::ordered_json& Document() const { return doc_; }
  // The document as text, indented, with a line end.
  std::string Text() const;

 private:
  nlohmann::ordered_json doc_;  // members in the order they are set
  uint16_t heads_ = 0, sectors_ = 0;
};

}  // namespace dos
