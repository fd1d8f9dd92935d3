// The disk-characteristics dialog: asks for the geometry of the disk for which a
// new partition table is prepared, when orvane starts from its default image.
// Its texts stay English in every language; it is never passed to translation.
#pragma once

#include <QDialog>
#include <cstdint>

class QPushButton;
class TRangeEdit;

class TDiskCharDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TDiskCharDialog(QWidget* parent = nullptr);

  // Shows the dialog modally with the three values and writes back what the fields
  // hold when it closes, however it closes (OK, Enter, Esc or the close box).
  // Field values that do not fit a header word are clamped to 0..65535.
  void EditGeometry(uint16_t& cylinders, uint16_t& heads, uint16_t& sectorsPerTrack);

 private:
  TRangeEdit* CylEdit;
  TRangeEdit* HeadEdit;
  TRangeEdit* SectEdit;
  QPushButton* OKBtn;
};

// The one dialog of the program, created by the program entry after the main window.
extern TDiskCharDialog* DiskCharDialog;
