// orvane's settings file as Qt reads it: arbitrary bytes as orvane.ini give
// some Filename (or none) without a fault, and every name orvane stores is the
// name it reads back at the next start, whatever characters it holds.
// Input layout: byte 0 says whether the rest is the file (even) or a name to
// store (odd, as UTF-8 after it is made valid).
#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testkit/testkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const testkit::ScratchFolder scratch("settings-fuzz");
  const QString ini = QString::fromStdString((scratch / "orvane.ini").string());
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    std::ofstream((scratch / "orvane.ini").string(), std::ios::binary | std::ios::trunc) << rest;
    QSettings settings(ini, QSettings::IniFormat);
    (void)settings.value("Config/Filename").toString().toStdString();
    return 0;
  }
  std::remove((scratch / "orvane.ini").c_str());
  const QString name = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
  {
    QSettings settings(ini, QSettings::IniFormat);
    settings.setValue("Config/Filename", name);
    settings.sync();
    if (settings.status() != QSettings::NoError) std::abort();
  }
  QSettings again(ini, QSettings::IniFormat);
  if (again.value("Config/Filename").toString() != name) std::abort();
  return 0;
}
