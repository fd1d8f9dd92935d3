// Several outputs of one run (--json with the protocol: the document and
// the protocol file), each handed every event in turn.
#pragma once

#include <memory>
#include <vector>

#include "mirkdale/runoutput.h"

namespace dos {

// Each event goes to the outputs in the order they were added.
class RunOutputs : public RunOutput {
 public:
  void Add(std::unique_ptr<RunOutput> output) { outputs_.push_back(std::move(output)); }

  void ReportLine(std::size_t indent, std::string_view text) override;
  void BiosNote(const std::string& line) override;
  void Geometry(const GeometryResult& result) override;
  void GeometryFailed(const std::string& error) override;
  void Total(int32_t total) override;
  void Mbr(const SectorBuffer& sector) override;
  void Step(int step, uint32_t lba, const SectorBuffer* sector) override;
  void StepFound(ScannedKind kind, int32_t next) override;
  void Chain(const ChainEvent& event) override;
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
  // The first error of any output.
  int Finish(const RunFiles& files) override;
  void Abort(const std::string& reason) override;

 private:
  std::vector<std::unique_ptr<RunOutput>> outputs_;
};

}  // namespace dos
