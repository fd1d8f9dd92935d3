/*
 * Lets a run treat several outputs as one RunOutput: each event is passed on, with unchanged
 * arguments, to the outputs in turn. RunOutput's events have empty defaults, so an event added
 * there without an override here would be dropped silently. With no outputs added, events do
 * nothing and Finish returns 0.
 */
#include "mirkdale/runoutputs.h"

namespace dos {

void RunOutputs::ReportLine(std::size_t indent, std::string_view text) {
  // An exception from one output leaves the loop, so the outputs after it do not get this line;
  // the other events behave the same way.
  for (auto& o : outputs_) o->ReportLine(indent, text);
}
void RunOutputs::BiosNote(const std::string& line) {
  for (auto& o : outputs_) o->BiosNote(line);
}
void RunOutputs::Geometry(const GeometryResult& result) {
  for (auto& o : outputs_) o->Geometry(result);
}
void RunOutputs::GeometryFailed(const std::string& error) {
  for (auto& o : outputs_) o->GeometryFailed(error);
}
void RunOutputs::Total(int32_t total) {
  for (auto& o : outputs_) o->Total(total);
}
void RunOutputs::Mbr(const SectorBuffer& sector) {
  for (auto& o : outputs_) o->Mbr(sector);
}
void RunOutputs::Step(int step, uint32_t lba, const SectorBuffer* sector) {
  for (auto& o : outputs_) o->Step(step, lba, sector);
}
void RunOutputs::StepFound(ScannedKind kind, int32_t next) {
  for (auto& o : outputs_) o->StepFound(kind, next);
}
void RunOutputs::Chain(const ChainEvent& event) {
  for (auto& o : outputs_) o->Chain(event);
}
void RunOutputs::TableCheck(const SectorBuffer& mbrSector, const DriveGeometry& drive,
                            std::optional<uint64_t> diskSectors) {
  for (auto& o : outputs_) o->TableCheck(mbrSector, drive, diskSectors);
}
void RunOutputs::Table(const TableView& view) {
  for (auto& o : outputs_) o->Table(view);
}
void RunOutputs::Gpt(const GptView& view) {
  for (auto& o : outputs_) o->Gpt(view);
}
void RunOutputs::GptRepaired(const GptRepair& repair, const std::string& image, const std::string& gptFile) {
  for (auto& o : outputs_) o->GptRepaired(repair, image, gptFile);
}
void RunOutputs::Recovery(const RecoveryResult& recovery) {
  for (auto& o : outputs_) o->Recovery(recovery);
}
void RunOutputs::BinarySaved(const std::string& name) {
  for (auto& o : outputs_) o->BinarySaved(name);
}
void RunOutputs::ReportComplete() {
  for (auto& o : outputs_) o->ReportComplete();
}
void RunOutputs::RecoveredImage(const RecoveryResult& recovery, const std::string& name) {
  for (auto& o : outputs_) o->RecoveredImage(recovery, name);
}
void RunOutputs::RecoveredImageSaved(const RecoveryResult& recovery, const std::string& name) {
  for (auto& o : outputs_) o->RecoveredImageSaved(recovery, name);
}
int RunOutputs::Finish(const RunFiles& files) {
  int first = 0;
  // The loop goes on after an error, so a failed output does not keep the later ones from
  // finishing. The first non-zero result is kept: 0, 5 and 28 give 5.
  for (auto& o : outputs_) {
    const int err = o->Finish(files);
    if (first == 0) first = err;
  }
  return first;
}
void RunOutputs::Abort(const std::string& reason) {
  for (auto& o : outputs_) o->Abort(reason);
}

}  // namespace dos
