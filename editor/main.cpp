// orvane's entry: the language is chosen before any window exists, then the main
// window (told the image file that the command line names, if any) and the
// disk-characteristics dialog are created, and the event loop runs until the
// main window closes; destroying it at the end writes the settings file.
#include <QIcon>
#include <string>
#include <vector>

#include "support/application.h"
#include "editor/diskchar.h"
#include "editor/fileargument.h"
#include "support/gnugettextinit.h"
#include "editor/orvanemain.h"
#include "support/translatecomponent.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  SetupLanguages("", {"de", "en"}, args);

  TApplication app(argc, argv);  // takes Qt's own options out of argv
  InstallQtTranslators(app);
  app.setWindowIcon(QIcon(":/orvane.png"));

  THauptForm HauptForm;
  HauptForm.SetStartFile(FileArgument(std::vector<std::string>(argv + 1, argv + argc)));
  TDiskCharDialog dialog;
  DiskCharDialog = &dialog;
  HauptForm.show();
  const int result = app.exec();
  DiskCharDialog = nullptr;
  return result;
}
