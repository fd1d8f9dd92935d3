// "Export sfdisk script…" and "Import sfdisk script…": the whole table (the
// four entries and the logical partitions) as the text of "sfdisk --dump",
// out of and into the document (sfdiskscript.h).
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
  if (!doc_.Loaded()) return;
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
    const std::string text = doc_.SfdiskScriptText();
    WriteFileReplacing(name.toStdString(), std::vector<uint8_t>(text.begin(), text.end()));
  });
}

void THauptForm::ImportScriptClick() {
  if (!doc_.Loaded()) return;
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
    const ImportOutcome outcome =
        doc_.ImportSfdiskScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (outcome.Problem) {
      ErrorDialog(title, QString::fromStdString(ScriptProblemText(*outcome.Problem)));
      return;
    }
    if (outcome.NoGeometry) {
      ErrorDialog(title, Tr("The disk has 0 heads or 0 sectors per track: no CHS address can be computed."));
      return;
    }
    if (outcome.LogicalWithoutRoom > 0) {
      ErrorDialog(title, Tr("Partition %u of the script has no room for its extended boot record in an extended "
                            "partition: nothing is taken.")
                             .replace("%u", QString::number(outcome.LogicalWithoutRoom)));
      return;
    }
    ReselectPartition();
  });
}
