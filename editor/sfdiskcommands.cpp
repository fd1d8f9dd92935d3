// "Export sfdisk script…" and "Import sfdisk script…": the table as the text of
// "sfdisk --dump", out of and into the four entries (sfdiskscript.h).
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <string>
#include <vector>

#include "support/filedialogs.h"
#include "support/filestream.h"
#include "support/msgdialogs.h"
#include "editor/orvanemain.h"
#include "editor/sfdiskscript.h"
#include "support/translatecomponent.h"

namespace {

// A script of a DOS table is a few hundred bytes; a file beyond this is something else.
constexpr std::size_t kLongestScript = 1 << 20;

QString ScriptFilter() { return Tr("sfdisk scripts") + " (*.sfdisk *.dump *.txt);;" + Tr("all") + " (*)"; }

}  // namespace

void THauptForm::ExportScriptClick() {
  if (!imageLoaded_) return;
  Guarded([this] {
    QFileDialog dialog(this, Tr("Export sfdisk script"), QString(), ScriptFilter());
    dialog.setObjectName("ExportDialog");
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("sfdisk");
    if (!LastFileName.empty()) dialog.setDirectory(QFileInfo(QString::fromStdString(LastFileName)).absolutePath());
    const QString name = RunFileDialog(dialog);
    if (name.isEmpty()) return;
    // The table as it would be saved: the rows' stored bytes.
    std::array<mbr::EntryBytes, mbr::kEntryCount> entries{};
    for (int k = 1; k <= mbr::kEntryCount; ++k) entries[static_cast<std::size_t>(k - 1)] = RowOf(k).Raw;
    const std::string text = WriteSfdiskScript(entries, DiskSignature(Image_.Sector()));
    WriteFileReplacing(name.toStdString(), std::vector<uint8_t>(text.begin(), text.end()));
  });
}

void THauptForm::ImportScriptClick() {
  if (!imageLoaded_) return;
  Guarded([this] {
    const QString title = Tr("Import sfdisk script");
    QFileDialog dialog(this, title, QString(), ScriptFilter());
    dialog.setObjectName("ImportDialog");
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!LastFileName.empty()) dialog.setDirectory(QFileInfo(QString::fromStdString(LastFileName)).absolutePath());
    const QString name = RunFileDialog(dialog);
    if (name.isEmpty()) return;
    const std::vector<uint8_t> bytes = ReadFileHead(name.toStdString(), kLongestScript + 1);
    if (bytes.size() > kLongestScript) {
      ErrorDialog(title, Tr("The file is too long for an sfdisk script:") + "\n" + name);
      return;
    }
    const ScriptReading reading = ReadSfdiskScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!reading.Script) {
      ErrorDialog(title, QString::fromStdString(ScriptProblemText(*reading.Problem)));
      return;
    }
    const auto entries = ScriptEntries(*reading.Script, Geometry());
    if (!entries) {
      ErrorDialog(title, Tr("The disk has 0 heads or 0 sectors per track: no CHS address can be computed."));
      return;
    }
    // The rows as a load of the saved image would show them.
    const mbr::DiskGeometry g = Image_.Geometry();
    for (int k = 1; k <= mbr::kEntryCount; ++k) {
      RowOf(k) = mbr::DecodeEntry((*entries)[static_cast<std::size_t>(k - 1)], g.Heads, g.SectorsPerTrack);
      ShowPartitionRow(k);
    }
    SelectPartition(CurrentPartition >= 1 ? CurrentPartition : 1);
    TableEdited();
    if (reading.Script->LogicalCount > 0) {
      InfoDialog(title, Tr("Logical partitions (5 and up) are not held in an MBR image: %u left out.")
                            .replace("%u", QString::number(reading.Script->LogicalCount)));
    }
  });
}
