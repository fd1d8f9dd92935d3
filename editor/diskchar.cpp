/*
 * Passes a disk geometry through a small fixed-size modal dialog with three number fields and an
 * OK button. The constructor builds the widgets once, as children of the dialog. Each EditGeometry
 * call then loads the caller's values into the fields, waits in exec() and stores what the fields
 * hold into the same references.
 */
#include "editor/diskchar.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "editor/chsextent.h"
#include "controls/numberedit.h"

TDiskCharDialog* DiskCharDialog = nullptr;

namespace {

TRangeEdit* MakeField(QWidget* parent, const char* name, int left, int32_t max) {
  auto* e = new TRangeEdit(parent);
  e->setObjectName(name);
  e->setGeometry(left, 25, 66, 21);
  e->SetRangeCheck(false);  // the limits only say what is sensible; they are not enforced
  e->SetMinValue(0);
  e->SetMaxValue(max);
  e->SetValue(0);
  return e;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(name);
  l->move(left, 10);
  l->adjustSize();
  return l;
}

}  // namespace

TDiskCharDialog::TDiskCharDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("DiskCharDialog");
  setWindowTitle("Define disk characteristcs");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont f = font();
  f.setPointSize(8);
  // Set before the labels are made: they inherit this font, and adjustSize() in MakeLabel measures
  // their text with it.
  setFont(f);
  setFixedSize(280, 100);

  MakeLabel(this, "Label1", "Cylinders:", 20);
  MakeLabel(this, "Label2", "Heads:", 110);
  MakeLabel(this, "Label3", "Sectors:", 200);
  CylEdit = MakeField(this, "CylEdit", 20, 100000);
  HeadEdit = MakeField(this, "HeadEdit", 110, 255);
  SectEdit = MakeField(this, "SectEdit", 200, 63);

  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  OKBtn->setGeometry(200, 60, 66, 26);
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  // accept() closes the dialog and so ends the exec() in EditGeometry.
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TDiskCharDialog::EditGeometry(uint16_t& cylinders, uint16_t& heads, uint16_t& sectorsPerTrack) {
  CylEdit->SetValue(cylinders);
  HeadEdit->SetValue(heads);
  SectEdit->SetValue(sectorsPerTrack);
  CylEdit->setFocus();
  exec();  // the result does not matter: every way of closing takes the values over
  // With range checking off, a field can hold more than its maximum: 70000 cylinders come back as
  // 65535, where a plain cast would give 4464.
  cylinders = ToHeaderWord(CylEdit->Value());
  heads = ToHeaderWord(HeadEdit->Value());
  sectorsPerTrack = ToHeaderWord(SectEdit->Value());
}
