// mirkdale --json: the run as one JSON document on standard output, written
// as the run goes (JsonStream). Each member is written once its content is
// known: the scan's steps and the tables of their chains as they are read,
// the partitions an entry of a chain led to at the end of that walk, the read
// errors and the files at the end. The document is whole also when the run
// ends early.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirkdale/jsonstream.h"
#include "mirkdale/runoutput.h"

namespace dos {

class JsonOutput : public RunOutput {
 public:
  JsonOutput(int fd, int16_t disk, const std::string& version);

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
  void RecoveredImage(const RecoveryResult& recovery, const std::string& name) override;
  void RecoveredImageSaved(const RecoveryResult& recovery, const std::string& name) override;
  void GptRepaired(const GptRepair& repair, const std::string& image, const std::string& gptFile) override;
  int Finish(const RunFiles& files) override;
  void Abort(const std::string& reason) override;

 private:
  // An entry of a chain that the walk followed, kept small until its walk ends.
  struct Followed {
    uint32_t Table, Start, Sectors;
    uint8_t Type;
    bool Link, Read;
    const char* Found;  // what the sector is taken for; null when unread
    int32_t Boot;       // index into bootHeads_, or -1
  };
  // The part of a boot sector that the JSON shows (the fields end before byte 90).
  using BootHead = std::array<uint8_t, 96>;

  void WriteGeometry(std::optional<int32_t> total);
  void OpenScan();
  void CloseScan();
  void OpenChainStep();
  void CloseChainStep();
  void WriteRecovery(const RecoveryResult& recovery, bool imageWritten);
  void WriteEnd();

  JsonStream out_;
  std::optional<GeometryResult> geometry_;  // until the total is known
  bool mbrWritten_ = false;
  bool scanOpen_ = false, scanClosed_ = false;
  // The step read last, until what it found is known.
  struct PendingStep {
    int Number;
    uint32_t Lba;
    SectorBuffer Sector;
    bool ChainOpen = false;
  };
  std::optional<PendingStep> step_;
  std::vector<Followed> followed_;
  std::vector<BootHead> bootHeads_;
  std::string chainEnd_ = "complete";
  std::optional<uint32_t> chainEndAt_;
  std::vector<std::pair<uint64_t, const char*>> readErrors_;  // sector, "scan", "chain" or "search"
  bool recoveryWritten_ = false;
};

}  // namespace dos
