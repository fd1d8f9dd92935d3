/*
 * Keeps the partition table as four decoded rows plus an optional chain and carries out edits on
 * them. An edit changes the rows, the geometry or the chain and ends in Edited(), which checks the
 * table, records an undo state once a file is loaded and tells the listener; Undo and Redo restore
 * a state through Show() instead. The bytes in rows_ take precedence over the entries in image_,
 * so code that needs the current table asks Image(). The logical rows and their record indexes are
 * derived from chain_ and must be decoded again after it changes, before a row number is used.
 */
#include "editor/editordocument.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "editor/logicalchain.h"
#include "mbr/fileread.h"
#include "mbr/filereplace.h"
#include "mbr/partitiontypes.h"
#include "support/filestream.h"
#include "support/gettext.h"

namespace {

// The Linux type; a new logical partition keeps it until UpdateRow stores another.
constexpr uint8_t kNewLogicalType = 0x83;

// Replaces the first occurrence only. A text without the token comes back unchanged, so a
// translation lacking its placeholder still gives a message.
std::string Replace(std::string text, std::string_view token, const std::string& by) {
  const std::size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), by);
  return text;
}

[[noreturn]] void CannotCreate(const std::string& path, int error) {
  throw EFileStreamError(CannotCreateFileText(path, std::strerror(error)));
}

// The entry is decoded and returned by value because callers pass the sector of a temporary
// Image(), which is gone at the end of the statement.
std::optional<mbr::PartitionEntry> ExtendedEntry(std::span<const uint8_t, mbr::kSectorSize> sector) {
  const std::optional<int> k = mbr::ExtendedEntryNumber(sector);
  if (!k) return std::nullopt;
  return mbr::PartitionEntry::FromBytes(mbr::SectorEntry(sector, *k));
}

// Only an indicator of exactly 0x80 counts as bootable; 0x00 or 0x01 reads as not bootable.
ScriptPartition ScriptPartitionOf(const mbr::EntryBytes& bytes) {
  const mbr::PartitionEntry e = mbr::PartitionEntry::FromBytes(bytes);
  return ScriptPartition{e.StartLba, e.SectorCount, e.PartType, e.BootIndicator == 0x80};
}

}  // namespace

bool EditorDocument::Load(const std::string& name) {
  const auto image = mbr::MbrImage::FromFileBytes(ReadFileHead(name, mbr::kImageSize));
  if (!image) return false;
  image_ = *image;
  // The companion files are matched against the bytes of the image just taken, so image_ has to be
  // assigned first.
  mbr::CompanionFiles companions = mbr::ReadCompanionFiles(name, image_.Bytes());
  chainRead_ = std::move(companions.Chain.Read);
  chain_ = std::move(companions.Chain.Chain);
  TakeGpt(std::move(companions.Gpt));
  DecodeRows();
  fileName_ = name;
  loaded_ = true;
  Check();
  // State() copies the rows, the geometry and the chain, so the history can start only after all
  // three are in place.
  history_.Reset(State());
  Tell(Change::Loaded);
  return true;
}

// Replaces the GPT, its reading and its partition list together, so that nothing of an earlier
// file stays behind. With a GPT of which no copy is intact, gpt_ is set but the partition list is
// empty.
void EditorDocument::TakeGpt(mbr::GptCompanion companion) {
  gptRead_ = std::move(companion.Read);
  gpt_ = std::move(companion.Gpt);
  gptReading_ = gpt_ ? mbr::GptReadingOf(*gpt_) : mbr::GptReading{};
  const mbr::GptCopy* intact = gptReading_.Intact();
  gptPartitions_ = intact ? mbr::GptPartitions(*intact) : std::vector<mbr::GptPartition>{};
}

void EditorDocument::DecodeRows() {
  const mbr::DiskGeometry g = image_.Geometry();
  for (int k = 1; k <= mbr::kEntryCount; ++k)
    rows_[static_cast<std::size_t>(k - 1)] = mbr::DecodeEntry(image_.Entry(k), g.Heads, g.SectorsPerTrack);
  DecodeLogicalRows();
}

// Fills two parallel lists: logicalRecords_[i] is the index in chain_->Records of row 5 + i. The
// two numbers can differ, because a record without a logical partition gets no row. Without a
// chain both lists end up empty and RowCount() is 4.
void EditorDocument::DecodeLogicalRows() {
  const mbr::DiskGeometry g = image_.Geometry();
  logicalRows_.clear();
  logicalRecords_.clear();
  if (!chain_) return;
  logicalRecords_ = LogicalRecords(*chain_);
  for (std::size_t r : logicalRecords_)
    logicalRows_.push_back(mbr::DecodeEntry(AbsoluteLogicalEntry(chain_->Records[r]), g.Heads, g.SectorsPerTrack));
}

// Works on a copy, so image_ keeps the entries as last loaded or saved while the edited bytes live
// in rows_.
mbr::MbrImage EditorDocument::Image() const {
  mbr::MbrImage image = image_;
  for (int k = 1; k <= mbr::kEntryCount; ++k) image.SetEntry(k, rows_[static_cast<std::size_t>(k - 1)].Raw);
  return image;
}

PanelGeometry EditorDocument::PanelGeometryOf() const {
  const mbr::DiskGeometry g = image_.Geometry();
  return PanelGeometry{g.Cylinders, g.Heads, g.SectorsPerTrack};
}

// Row 5 is index 0 of the logical rows, row 4 is index 3 of the entries. A number out of range, 0
// included, makes at() throw std::out_of_range.
const mbr::PartitionRow& EditorDocument::Row(int k) const {
  if (IsLogical(k)) return logicalRows_.at(static_cast<std::size_t>(k - mbr::kEntryCount - 1));
  return rows_.at(static_cast<std::size_t>(k - 1));
}

// Call it for an existing logical row only: such a row implies a chain, which is dereferenced here
// without a test.
uint64_t EditorDocument::EbrOf(int k) const {
  return chain_->Records.at(logicalRecords_.at(static_cast<std::size_t>(k - mbr::kEntryCount - 1))).Table;
}

TableState EditorDocument::State() const { return TableState{rows_, image_.Geometry(), chain_}; }

// Restores a state without recording it, as an undo would otherwise become a new step of the
// history.
void EditorDocument::Show(const TableState& state) {
  rows_ = state.Rows;
  // The geometry goes in before DecodeLogicalRows, which reads it to work out the cylinder, head
  // and sector numbers.
  image_.SetGeometry(state.Geometry);
  chain_ = state.Chain;
  DecodeLogicalRows();
  Check();
  Tell(Change::Edited);
}

// The listener comes last, so that it finds the findings and the undo state already up to date.
void EditorDocument::Edited() {
  Check();
  if (loaded_) history_.Record(State());
  Tell(Change::Edited);
}

EditOutcome EditorDocument::UpdateRow(int k, const RowEdit& edit) {
  mbr::PartitionRow row = Row(k);
  // Any number is taken; the entry holds its low 8 bits, and the active-flag
  // rule is applied to the type that is stored.
  row.PartType = static_cast<uint8_t>(edit.Type);
  row.StartCyl = static_cast<int32_t>(edit.Extent.Start.Cyl);
  row.StartHead = static_cast<int32_t>(edit.Extent.Start.Head);
  row.StartSector = static_cast<int32_t>(edit.Extent.Start.Sector);
  row.EndCyl = static_cast<int32_t>(edit.Extent.End.Cyl);
  row.EndHead = static_cast<int32_t>(edit.Extent.End.Head);
  row.EndSector = static_cast<int32_t>(edit.Extent.End.Sector);
  // Tested on the stored byte, not on the number typed: 261 is 0x105, is stored as 0x05 and so
  // loses the active flag.
  const bool noActive = mbr::IsNoActiveType(row.PartType);
  row.Active = edit.Active && !noActive;
  // Encoded last, because the bytes are made from the type, flag and addresses set above. The
  // first sector and count are passed separately.
  row.Raw = mbr::EncodeRow(row, edit.StartSect, edit.SectCount);
  const EditOutcome done = edit.Active && noActive ? EditOutcome::ActiveCleared : EditOutcome::Done;

  if (IsLogical(k)) {
    // The edit is tried on a copy: when SetLogicalEntry refuses it, the chain, the rows and the
    // history are all unchanged.
    mbr::ChainFile chain = *chain_;
    const std::size_t record = logicalRecords_.at(static_cast<std::size_t>(k - mbr::kEntryCount - 1));
    if (!SetLogicalEntry(chain, record, row.Raw)) return EditOutcome::BeforeItsEbr;
    RelinkChain(chain, PanelGeometryOf());
    chain_ = std::move(chain);
    DecodeLogicalRows();
    logicalRows_.at(static_cast<std::size_t>(k - mbr::kEntryCount - 1)) = row;  // the numbers as edited
    Edited();
    return done;
  }
  if (row.Active) {
    // At most one entry is active: every other one loses its flag first.
    for (mbr::PartitionRow& other : rows_) {
      // Flag and byte change together, since the rows show Active while Image() saves Raw. The
      // loop also clears row k itself, which is overwritten right after it.
      other.Active = false;
      other.Raw[0] = 0x00;
    }
  }
  rows_[static_cast<std::size_t>(k - 1)] = row;
  // A chain without logical partitions follows its extended entry.
  if (chain_ && chain_->Records.size() == 1 && LogicalRecords(*chain_).empty()) {
    // The first EBR lies at the start of the extended partition, so both numbers move together:
    // from 2048 to 4096, both become 4096. Once logical partitions exist the chain stays where it
    // is, and SaveAs refuses a table that no longer matches it.
    if (const auto e = ExtendedEntry(Image().Sector()); e && e->StartLba != 0 && e->StartLba != chain_->ExtendedStart) {
      chain_->ExtendedStart = e->StartLba;
      chain_->Records.front().Table = e->StartLba;
    }
  }
  Edited();
  return done;
}

// The rows are not decoded again: their bytes and the addresses shown stay as they are, and the
// new geometry applies to the check and to later edits.
void EditorDocument::SetGeometry(const mbr::DiskGeometry& geometry) {
  image_.SetGeometry(geometry);
  Edited();
}

bool EditorDocument::CanAddLogical() const {
  if (!chain_) return false;
  const auto e = ExtendedEntry(Image().Sector());
  // A chain that the extended entry no longer points to gets no new partitions.
  if (!e || e->StartLba != chain_->ExtendedStart) return false;
  std::vector<mbr::EntryBytes> starts(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) starts[i] = rows_[i].Raw;
  for (const mbr::PartitionRow& r : logicalRows_) starts.push_back(r.Raw);
  return NewLogicalPlace(*chain_, e->SectorCount, LogicalGap(starts, image_.Geometry())).has_value();
}

std::optional<int> EditorDocument::AddLogical() {
  // A true answer also means that the chain, the extended entry and a free place exist, so the
  // three are dereferenced below without tests. The place must therefore be computed from the same
  // inputs as in CanAddLogical.
  if (!CanAddLogical()) return std::nullopt;
  const auto e = ExtendedEntry(Image().Sector());
  std::vector<mbr::EntryBytes> starts(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) starts[i] = rows_[i].Raw;
  for (const mbr::PartitionRow& r : logicalRows_) starts.push_back(r.Raw);
  const auto place = NewLogicalPlace(*chain_, e->SectorCount, LogicalGap(starts, image_.Geometry()));
  const std::size_t record = ::AddLogical(*chain_, *place, kNewLogicalType, PanelGeometryOf());
  DecodeLogicalRows();
  Edited();
  // The new partition need not be the last row. Its record is looked up after decoding: found at
  // index 1, it is row 6.
  for (std::size_t i = 0; i < logicalRecords_.size(); ++i)
    if (logicalRecords_[i] == record) return mbr::kEntryCount + 1 + static_cast<int>(i);
  return std::nullopt;
}

void EditorDocument::RemoveLogical(int k) {
  // Past this test a chain must exist, because logical rows come only from one.
  if (!IsLogical(k) || k > RowCount()) return;
  ::RemoveLogical(*chain_, logicalRecords_.at(static_cast<std::size_t>(k - mbr::kEntryCount - 1)));
  RelinkChain(*chain_, PanelGeometryOf());
  // Rows are numbered by position, so removing row 5 makes the former row 6 the new row 5.
  DecodeLogicalRows();
  Edited();
}

void EditorDocument::Undo() {
  if (history_.CanUndo()) Show(history_.Undo());
}

void EditorDocument::Redo() {
  if (history_.CanRedo()) Show(history_.Redo());
}

void EditorDocument::Check() {
  const mbr::MbrImage table = Image();
  // An image file does not know the disk's size: its header bounds the disk.
  findings_ = mbr::CheckTable(table.Sector(),
                              mbr::DiskFacts{table.Geometry(), std::nullopt, mbr::GeometrySource::ImageHeader});
  if (chain_) {
    // The logical partitions behind the extended entry as the table now stands.
    const auto chained = mbr::CheckLogicalPartitions(table.Sector(), chain_->Records);
    findings_.insert(findings_.end(), chained.begin(), chained.end());
    // The findings on the chain were appended behind those on the table, so the joined list is put
    // in order again.
    mbr::SortFindings(findings_);
  }
  // The GPT is checked against sector 0 as edited, so changing a row can change these findings
  // although the GPT itself is read-only.
  gptFindings_ = gpt_ ? mbr::CheckGpt(gptReading_, table.Sector(), gpt_->DiskSectors) : std::vector<mbr::GptFinding>{};
}

PartitionMapModel EditorDocument::GptMap() const {
  if (!gpt_) return PartitionMapModel{};
  return MapOfGpt(gptPartitions_, gpt_->DiskSectors, gpt_->SectorSize);
}

PartitionMapModel EditorDocument::Map() const {
  std::array<mbr::EntryBytes, mbr::kEntryCount> entries{};
  // The map is drawn from the encoded bytes, which are what a save writes, not from the numbers
  // typed into the panel.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = rows_[i].Raw;
  return MapOfTable(entries, image_.Geometry(), chain_ ? mbr::LogicalPartitions(*chain_) : std::vector<mbr::LogicalPartition>{});
}

std::string EditorDocument::SfdiskScriptText() const {
  std::array<mbr::EntryBytes, mbr::kEntryCount> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = rows_[i].Raw;
  std::vector<ScriptPartition> logical;
  for (const mbr::PartitionRow& r : logicalRows_) logical.push_back(ScriptPartitionOf(r.Raw));
  return WriteSfdiskScript(entries, DiskSignature(image_.Sector()), logical);
}

// Builds the new entries and the new chain in local variables and assigns them only at the end, so
// each early return leaves the document as it was.
ImportOutcome EditorDocument::ImportSfdiskScript(std::string_view text) {
  ImportOutcome outcome;
  const ScriptReading reading = ReadSfdiskScript(text);
  if (!reading.Script) {
    outcome.Problem = reading.Problem;
    return outcome;
  }
  const SfdiskScript& script = *reading.Script;
  const PanelGeometry g = PanelGeometryOf();
  const auto entries = ScriptEntries(script, g);
  if (!entries) {
    outcome.NoGeometry = true;
    return outcome;
  }
  std::optional<ScriptPartition> extended;
  // The first extended entry with a start other than 0 counts; later ones are ignored.
  for (const auto& e : script.Entries)
    if (e && !extended && mbr::IsExtendedType(e->Type) && e->Start != 0) extended = e;

  std::vector<ScriptPartition> current;
  for (const mbr::PartitionRow& r : logicalRows_) current.push_back(ScriptPartitionOf(r.Raw));
  std::optional<mbr::ChainFile> chain = chain_;
  // When the script describes the logical partitions already there, the present chain is kept with
  // its EBR places instead of being built anew.
  const bool sameLogical = chain_ && extended && extended->Start == chain_->ExtendedStart && current == script.Logical;
  if (!sameLogical && (chain_ || !script.Logical.empty())) {
    if (!extended) {
      if (!script.Logical.empty()) {
        outcome.LogicalWithoutRoom = mbr::kEntryCount + 1;
        return outcome;
      }
      chain.reset();  // no extended partition: no logical partitions
    } else {
      // A new chain of the script's logical partitions.
      std::vector<mbr::EntryBytes> starts(entries->begin(), entries->end());
      for (const ScriptPartition& l : script.Logical)
        starts.push_back(EntryOfExtent(l.Start, l.Size, l.Type, l.Bootable, g));
      const uint64_t gap = LogicalGap(starts, image_.Geometry());
      mbr::ChainFile built;
      built.DiskSignature = DiskSignature(image_.Sector());
      built.ExtendedStart = extended->Start;
      // The first sector still free for an EBR. It moves past each partition as that is placed.
      uint64_t lowest = extended->Start;
      for (std::size_t i = 0; i < script.Logical.size(); ++i) {
        const ScriptPartition& l = script.Logical[i];
        const auto table = EbrPlaceFor(l.Start, lowest, gap, i == 0);
        if (!table) {
          outcome.LogicalWithoutRoom = mbr::kEntryCount + 1 + static_cast<int>(i);
          return outcome;
        }
        mbr::ChainLink link;
        link.Table = *table;
        mbr::SetBootSignature(link.Sector);
        // An EBR counts the start of its first entry from its own sector, so its place is passed
        // here; the entries collected for the gap above count from sector 0.
        const mbr::EntryBytes entry = EntryOfExtent(l.Start, l.Size, l.Type, l.Bootable, g, *table);
        std::copy(entry.begin(), entry.end(), link.Sector.begin() + static_cast<std::ptrdiff_t>(mbr::TableEntryOffset(1)));
        built.Records.push_back(link);
        // Added in 64 bits, as the end can pass 2^32: 4294963200 + 8192 is 4294971392.
        lowest = uint64_t{l.Start} + l.Size;
      }
      // The empty EBR keeps chain_ set, without which CanAddLogical would refuse the first logical
      // partition.
      if (built.Records.empty()) {  // an extended partition without logical ones: one empty EBR
        mbr::ChainLink head;
        head.Table = extended->Start;
        mbr::SetBootSignature(head.Sector);
        built.Records.push_back(head);
      }
      // Linking waits until all records are placed, since an EBR points to the one after it.
      RelinkChain(built, g);
      chain = std::move(built);
    }
  }
  // The rows as a load of the saved image would show them.
  const mbr::DiskGeometry geometry = image_.Geometry();
  for (std::size_t i = 0; i < rows_.size(); ++i)
    rows_[i] = mbr::DecodeEntry((*entries)[i], geometry.Heads, geometry.SectorsPerTrack);
  chain_ = std::move(chain);
  DecodeLogicalRows();
  Edited();
  return outcome;
}

// Works on copies of the image and the chain and updates the members only after the files are
// written. An exception therefore leaves the document, its file name and its unsaved mark as they
// were.
void EditorDocument::SaveAs(const std::string& name) {
  const mbr::MbrImage image = Image();
  std::optional<mbr::ChainFile> chain = chain_;
  if (chain) {
    chain->DiskSignature = mbr::DiskSignatureOf(image.Sector());
    if (!mbr::ChainBelongsTo(*chain, image.Sector())) {
      // An empty chain of an extended partition that is gone is nothing to write.
      if (!LogicalRecords(*chain).empty() || mbr::ExtendedEntryNumber(image.Sector()))
        throw EDocumentError(Replace(GetText("The extended partition no longer starts at sector %s, where the chain of "
                                             "its logical partitions starts: nothing is saved."),
                                     "%s", std::to_string(chain->ExtendedStart)));
      // Only the copy is dropped. chain_ stays, so the chain fits again if an extended entry
      // returns to its start.
      chain.reset();
    }
  }
  const std::span<const uint8_t> imageBytes(image.Bytes());
  if (!chain) {
    WriteFileReplacing(name, imageBytes);
  } else {
    const std::string chainName = mbr::ChainFileName(name);
    // What the chain file holds now, so that it can be put back.
    const mbr::FileHead before = mbr::ReadFileHead(chainName, mbr::kMaxChainFileSize + 1);
    // Only ENOENT means that there is no file; another error stops the save, as the old content
    // could not be put back.
    const bool existed = before.Error != ENOENT;
    if (existed && !before.Ok()) CannotCreate(chainName, before.NotRegular ? EINVAL : before.Error);
    // A file of that name that is no chain file is someone else's: kept.
    if (existed && !mbr::DecodeChainFile(before.Bytes))
      throw EDocumentError(Replace(GetText("%s is not a chain file: it is not replaced, and nothing is saved."), "%s",
                                   chainName));
    const std::vector<uint8_t> chainBytes = mbr::EncodeChainFile(*chain);
    mbr::FileReplacement chainFile, imageFile;
    // Both files are written in full before either is committed, so a full disk shows here while
    // both old files still stand. Write runs only when Begin returned 0, and e keeps the error of
    // the step that failed.
    if (int e = chainFile.Begin(chainName); e != 0 || (e = chainFile.Write(chainBytes)) != 0) CannotCreate(chainName, e);
    if (int e = imageFile.Begin(name); e != 0 || (e = imageFile.Write(imageBytes)) != 0) CannotCreate(name, e);
    // Puts the chain file back as it was (or removes it, as there was none);
    // says so where that fails too.
    auto putBack = [&]() -> std::string {
      const int e = existed ? mbr::ReplaceFile(chainName, before.Bytes) : (::unlink(chainName.c_str()) == 0 ? 0 : errno);
      if (e == 0) return "";
      return "\n" + Replace(Replace(GetText("The chain file %s could not be put back as it was: %u"), "%s", chainName),
                            "%u", std::strerror(e));
    };
    if (int e = chainFile.Commit(); e != 0) {
      // A commit that failed before its rename has left the old chain file in place, so there is
      // nothing to put back.
      const std::string also = chainFile.FailedAfterRename() ? putBack() : "";
      throw EFileStreamError(CannotCreateFileText(chainName, std::strerror(e)) + also);
    }
    if (int e = imageFile.Commit(); e != 0) {
      // Neither file: the image is as it was, so the chain file must be too.
      const std::string also = imageFile.FailedAfterRename() ? "" : putBack();
      throw EFileStreamError(CannotCreateFileText(name, std::strerror(e)) + also);
    }
  }
  image_ = image;
  fileName_ = name;
  // A GPT file belongs to one image's bytes: the one beside the file as now
  // saved is shown where it belongs to them, and its reason given where not.
  TakeGpt(mbr::ReadGptCompanion(name, image_.Bytes()));
  // Follows TakeGpt, because the GPT findings depend on the GPT just read.
  Check();
  history_.MarkSaved();
  Tell(Change::Saved);
}
