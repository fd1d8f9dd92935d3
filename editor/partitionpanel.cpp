// The edit panel of the main window: one partition entry (or logical
// partition) at a time, its address in CHS form and as first sector and
// count, its type and its active flag. "Update table" hands the panel's
// numbers to the document.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <limits>

#include "controls/inpnumber.h"
#include "support/msgdialogs.h"
#include "controls/numberedit.h"
#include "editor/orvanemain.h"
#include "editor/partitionmap.h"
#include "editor/panelentry.h"
#include "editor/partitionmapmodel.h"
#include "editor/partitiontypes.h"
#include "support/translatecomponent.h"

void THauptForm::BuildPanel() {
  PartBox = new QGroupBox("Edit partition 1:", DesignedArea);
  PartBox->setObjectName("PartBox");
  PartBox->setGeometry(5, 280, 538, 126);

  auto label = [this](const char* name, const char* text, int left, int top) {
    auto* l = new QLabel(text, PartBox);
    l->setObjectName(name);
    l->move(left, top);
    l->adjustSize();
  };

  label("Label13", "Active", 10, 23);
  ActiveCB = new QCheckBox(PartBox);
  ActiveCB->setObjectName("ActiveCB");
  ActiveCB->setGeometry(20, 40, 16, 16);

  // The six address fields with their labels. Range checking is off: the minimum
  // is only what an unreadable text reads as, and the initial value.
  const struct {
    const char* labelName;
    const char* labelText;
    int labelLeft;
    const char* name;
    QRect place;
    int32_t min;
    TRangeEdit* THauptForm::*field;
  } addressFields[] = {
      {"Label6", "Start - Cyl.", 50, "StCylEdit", QRect(50, 40, 56, 21), 0, &THauptForm::StCylEdit},
      {"Label7", "Head", 110, "StHeadEdit", QRect(110, 40, 46, 21), 1, &THauptForm::StHeadEdit},
      {"Label8", "Sector", 160, "StSectorEdit", QRect(160, 40, 46, 21), 1, &THauptForm::StSectorEdit},
      {"Label9", "End - Cyl.", 215, "EndCylEdit", QRect(215, 40, 56, 21), 0, &THauptForm::EndCylEdit},
      {"Label10", "Head", 275, "EndHeadEdit", QRect(275, 40, 46, 21), 1, &THauptForm::EndHeadEdit},
      {"Label11", "Sector", 315, "EndSectorEdit", QRect(325, 40, 46, 21), 1, &THauptForm::EndSectorEdit},
  };
  for (const auto& f : addressFields) {
    label(f.labelName, f.labelText, f.labelLeft, 23);
    auto* e = new TRangeEdit(PartBox);
    e->setObjectName(f.name);
    e->setGeometry(f.place);
    e->SetRangeCheck(false);
    e->SetMinValue(f.min);
    e->SetMaxValue(std::numeric_limits<int32_t>::max());
    e->SetValue(f.min);
    this->*f.field = e;
  }

  label("Label12", "Type", 380, 23);
  TypeCB = new QComboBox(PartBox);
  TypeCB->setObjectName("TypeCB");
  TypeCB->setEditable(true);
  TypeCB->setInsertPolicy(QComboBox::NoInsert);
  TypeCB->setGeometry(380, 40, 153, 21);
  for (const std::string& item : PartitionTypeItems()) TypeCB->addItem(QString::fromStdString(item));
  connect(TypeCB->lineEdit(), &QLineEdit::textEdited, this, &THauptForm::TypeTextEdited);

  auto sectorField = [this](const char* name, QRect place) {
    auto* e = new TNumberEdit(PartBox);
    e->setObjectName(name);
    e->setGeometry(place);
    e->SetNumMode(nmHex);  // "$" and eight hex digits
    e->setReadOnly(true);  // focusable all the same, so that its text can be copied
    return e;
  };
  auto dotsButton = [this](const char* name, QRect place) {
    auto* b = new QToolButton(PartBox);
    b->setObjectName(name);
    b->setText("...");
    b->setGeometry(place);
    b->setFocusPolicy(Qt::StrongFocus);  // reached with Tab, pressed with Space
    return b;
  };
  label("Label4", "Startsector:", 215, 73);
  StartSect = sectorField("StartSect", QRect(215, 90, 74, 21));
  StartSectorBtn = dotsButton("StartSectorBtn", QRect(290, 90, 21, 21));
  label("Label5", "Number of sectors:", 325, 73);
  SectCount = sectorField("SectCount", QRect(325, 90, 74, 21));
  SectorCountBtn = dotsButton("SectorCountBtn", QRect(400, 90, 21, 21));
  // The two numbers for people, below them: the first sector in decimal and
  // where it lies, the count in decimal and its size.
  SectorInfo = new QLabel(PartBox);
  SectorInfo->setObjectName("SectorInfo");
  SectorInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  connect(StartSect, &QLineEdit::textChanged, this, &THauptForm::ShowSectorNumbers);
  connect(SectCount, &QLineEdit::textChanged, this, &THauptForm::ShowSectorNumbers);
  // Where an entry is shown from its LBA fields, this says why.
  GeometryNote = new QLabel(PartBox);
  GeometryNote->setObjectName("GeometryNote");
  GeometryNote->setWordWrap(true);
  GeometryNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  GeometryNote->setGeometry(10, 64, 200, 52);
  GeometryNote->hide();
  connect(StartSectorBtn, &QToolButton::clicked, this, &THauptForm::StartSectorBtnClick);
  connect(SectorCountBtn, &QToolButton::clicked, this, &THauptForm::SectorCountBtnClick);

  UpdateBtn = new QPushButton("Update table", PartBox);
  UpdateBtn->setObjectName("UpdateBtn");
  UpdateBtn->setGeometry(425, 90, 108, 21);
  connect(UpdateBtn, &QPushButton::clicked, this, &THauptForm::UpdateBtnClick);

  // The tab order (SetTabOrder): the fields as they stand, the first sector
  // and the count with their "..." buttons before the update button.
}

PanelGeometry THauptForm::Geometry() {
  return PanelGeometry{CylField->Value(), HeadField->Value(), SectField->Value()};
}

ChsExtent THauptForm::PanelExtent() {
  return ChsExtent{{StCylEdit->Value(), StHeadEdit->Value(), StSectorEdit->Value()},
                   {EndCylEdit->Value(), EndHeadEdit->Value(), EndSectorEdit->Value()}};
}

void THauptForm::SelectPartition(int k) {
  ClearCountNote();
  CurrentPartition = k;
  PartitionMap->SetSelected(k);
  PartBox->setTitle(TrNumber("Edit partition %u:", k));
  if (RemoveLogicalAction != nullptr) RemoveLogicalAction->setEnabled(EditorDocument::IsLogical(k));
  const mbr::PartitionRow& row = doc_.Row(k);
  ActiveCB->setChecked(row.Active);
  StCylEdit->SetValue(row.StartCyl);
  StHeadEdit->SetValue(row.StartHead);
  StSectorEdit->SetValue(row.StartSector);
  EndCylEdit->SetValue(row.EndCyl);
  EndHeadEdit->SetValue(row.EndHead);
  EndSectorEdit->SetValue(row.EndSector);
  // An entry whose CHS bytes were written for another geometry, or are zero,
  // is shown from its LBA fields (panelentry.h).
  lbaShown_.reset();
  const PanelEntry shown = PanelEntryOf(row.Raw, row, Geometry());
  if (shown.Source == PanelSource::OtherGeometry || shown.Source == PanelSource::ZeroChs) {
    SetAddressFields(shown.Extent);
    lbaShown_ = LbaShown{PanelExtent(), shown.Sectors};
  }
  if (shown.Source == PanelSource::ZeroChs) {
    ShowGeometryNote(Tr("CHS bytes zero: shown from the sector numbers; \"Update table\" writes them for this geometry."),
                     Tr("The CHS bytes of this entry are zero: it is shown from its sector numbers, "
                        "and \"Update table\" writes them for this geometry."));
  } else if (shown.Source == PanelSource::OtherGeometry) {
    ShowGeometryNote(Tr("CHS bytes of another geometry: shown from the sector numbers; \"Update table\" rewrites them."),
                     Tr("The CHS bytes of this entry were written for another geometry: it is shown from its "
                        "sector numbers, and \"Update table\" rewrites them for this one."));
  } else {
    ShowGeometryNote(QString());
  }

  std::vector<std::string> items;
  for (int i = 0; i < TypeCB->count(); ++i) items.push_back(TypeCB->itemText(i).toStdString());
  int index = FindTypeItem(items, row.PartType);
  if (index < 0) {
    // The last item stands in for a type that the list does not hold.
    index = TypeCB->count() - 1;
    TypeCB->setItemText(index, QString::fromStdString(UnlistedTypeItem(row.PartType, Tr(" - unknown").toStdString())));
  }
  TypeCB->setCurrentIndex(index);
  TypeCB->setEditText(TypeCB->itemText(index));
  ChsToSectors();
}

void THauptForm::PartitionTableSelectCell(int row, int, int previousRow, int previousColumn) {
  if (row < 1) {
    // The header row cannot be selected: the previous entry stays current.
    if (previousRow >= 1) {
      const QSignalBlocker block(PartitionTable);
      PartitionTable->setCurrentCell(previousRow, std::max(previousColumn, 1));
    }
    return;
  }
  if (row == previousRow) return;
  SelectPartition(row);
  StCylEdit->setFocus();
}

void THauptForm::ChsToSectors() {
  // Unedited, an entry shown from its LBA fields keeps them exactly.
  const SectorExtent x = lbaShown_ && PanelExtent() == lbaShown_->Extent ? lbaShown_->Sectors
                                                                        : ::ChsToSectors(PanelExtent(), Geometry());
  StartSect->SetValue(x.StartSect);
  SectCount->SetValue(x.SectCount);
}

void THauptForm::SectorsToChs() {
  const auto x = ::SectorsToChs(StartSect->Value(), SectCount->Value(), Geometry());
  if (!x) return;  // no heads or sectors per track: the caller has refused already
  SetAddressFields(*x);
}

void THauptForm::SetAddressFields(const ChsExtent& x) {
  // The values are never negative. A cylinder beyond the fields' 32 bits (a tiny
  // geometry without a cylinder count) stays beyond what CHS holds instead of
  // wrapping round to a small cylinder that would be written as a real address.
  auto field = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max())); };
  StCylEdit->SetValue(field(x.Start.Cyl));
  StHeadEdit->SetValue(field(x.Start.Head));
  StSectorEdit->SetValue(field(x.Start.Sector));
  EndCylEdit->SetValue(field(x.End.Cyl));
  EndHeadEdit->SetValue(field(x.End.Head));
  EndSectorEdit->SetValue(field(x.End.Sector));
}

void THauptForm::ShowGeometryNote(const QString& text, const QString& whole) {
  GeometryNote->setText(text);
  GeometryNote->setToolTip(whole.isEmpty() ? text : whole);
  GeometryNote->setVisible(!text.isEmpty());
}

void THauptForm::ShowSectorNumbers() {
  if (CurrentPartition < 1) {
    SectorInfo->clear();
    return;
  }
  const uint32_t bytes = SectorBytesOf(doc_.Geometry());
  const int64_t start = StartSect->Value(), count = SectCount->Value();
  SectorInfo->setText(Tr("first sector %1 (at %2), %3 sectors (%4)")
                          .replace("%1", QString::number(start))
                          .replace("%2", SizeDisplayText(static_cast<uint64_t>(std::max<int64_t>(start, 0)), bytes))
                          .replace("%3", QString::number(count))
                          .replace("%4", SizeDisplayText(static_cast<uint64_t>(std::max<int64_t>(count, 0)), bytes)));
  SectorInfo->setToolTip(Tr("%s sectors of %u bytes").replace("%s", QString::number(count))
                             .replace("%u", QString::number(bytes)));
  // Below the two numbers, as wide as the panel allows.
  const int left = StartSect->x(), top = StartSect->geometry().bottom() + 1;
  SectorInfo->setGeometry(left, top, PartBox->width() - 5 - left, std::max(1, PartBox->height() - 2 - top));
}

void THauptForm::UpdateBtnClick() {
  if (CurrentPartition < 1) return;  // nothing loaded yet
  bool failed = false;
  const int64_t type = LeadingTypeNumber(TypeCB->currentText().toStdString(), failed, doc_.Row(CurrentPartition).PartType);
  if (failed) {
    ErrorDialog(QString(), Tr("Illegal type value"));
    return;
  }
  ChsToSectors();
  const RowEdit edit{ActiveCB->isChecked(), PanelExtent(), type, StartSect->Value(), SectCount->Value()};
  switch (doc_.UpdateRow(CurrentPartition, edit)) {
    case EditOutcome::BeforeItsEbr:
      ErrorDialog(QString(), Tr("A logical partition must start after its extended boot record (sector %s): "
                                "nothing is changed.")
                                 .replace("%s", QString::number(doc_.EbrOf(CurrentPartition))));
      return;
    case EditOutcome::ActiveCleared: ActiveCB->setChecked(false); break;
    case EditOutcome::Done: break;
  }
  ClearCountNote();
  ShowGeometryNote(QString());  // its CHS bytes are now this geometry's
}

void THauptForm::AskSectorNumber(TNumberEdit* field, const char* prompt) {
  if (CurrentPartition < 1) return;
  const PanelGeometry g = Geometry();
  if (g.Heads <= 0 || g.SectorsPerTrack <= 0) {
    // Sector numbers cannot become CHS addresses on such a geometry.
    ErrorDialog(QString(), Tr("The disk has 0 heads or 0 sectors per track: no CHS address can be computed."));
    return;
  }
  auto value = static_cast<int32_t>(static_cast<uint32_t>(field->Value()));
  // A size with a unit ("100M") is taken in sectors of the image's size.
  if (ShowNumberInput(GetMousePosition(), TrNumber("%u. Partition", CurrentPartition), Tr(prompt), QString(),
                      Tr("Cancel"), 8, 0, 0x7FFFFFFF, true, value, SectorBytesOf(doc_.Geometry()))) {
    field->SetValue(value);
    // The dialog's numbers are an edit: from here on the sectors are computed
    // from the address fields, as designed.
    lbaShown_.reset();
    ShowGeometryNote(QString());
    SectorsToChs();
    ExplainShortenedCount();
  }
}

void THauptForm::StartSectorBtnClick() { AskSectorNumber(StartSect, "Startsector:"); }

void THauptForm::SectorCountBtnClick() { AskSectorNumber(SectCount, "Number of sectors:"); }

void THauptForm::TypeTextEdited(const QString& text) {
  // The two hex digits of a listed type, typed, select its item ("8e": Linux
  // LVM). Typing on right after such a choice gives the typed text back with
  // what followed, so that a longer number can still be written ("016").
  const int chosen = typedTypeItem_;
  typedTypeItem_ = -1;
  if (chosen >= 0 && text.startsWith(TypeCB->itemText(chosen)) && text.size() > TypeCB->itemText(chosen).size()) {
    TypeCB->lineEdit()->setText(typedTypeCode_ + text.mid(TypeCB->itemText(chosen).size()));
    return;
  }
  std::vector<std::string> items;
  for (int i = 0; i < TypeCB->count(); ++i) items.push_back(TypeCB->itemText(i).toStdString());
  const int index = ItemOfTypedCode(items, text.trimmed().toStdString());
  if (index < 0) return;
  TypeCB->setCurrentIndex(index);
  TypeCB->setEditText(TypeCB->itemText(index));
  typedTypeCode_ = text;
  typedTypeItem_ = index;
}

void THauptForm::ExplainShortenedCount() {
  const auto taken = ShortenedSectorCount(StartSect->Value(), SectCount->Value(), Geometry());
  if (!taken) {
    ClearCountNote();
    return;
  }
  // The panel shows the count that "Update table" takes, and why.
  SectCount->SetValue(*taken);
  if (CountNote == nullptr) {
    CountNote = new QLabel(PartBox);
    CountNote->setObjectName("CountNote");
    CountNote->setWordWrap(true);
    CountNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  CountNote->setText(Tr("Number of sectors cut to %s: the disk ends at cylinder %u.")
                         .replace("%s", QString::number(*taken))
                         .replace("%u", QString::number(Geometry().Cylinders - 1)));
  CountNote->setGeometry(10, 64, 200, 52);
  CountNote->show();
  ShowGeometryNote(QString());  // the panel now shows the dialog's numbers
}

void THauptForm::ClearCountNote() {
  if (CountNote != nullptr) CountNote->hide();
}
