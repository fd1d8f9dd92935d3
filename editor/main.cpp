// orvane's entry: the language is chosen before any window exists, and the
// command line's "--help" and "--version" are answered then too, without a
// display; then the main window (told the image file that the command line
// names, if any) and the disk-characteristics dialog are created, and the
// event loop runs until the main window closes; destroying it at the end
// writes the settings file.
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/commandline.h"
#include "editor/diskchar.h"
#include "editor/fileargument.h"
#include "editor/orvanemain.h"
#include "support/appfolders.h"
#include "support/application.h"
#include "support/gnugettextinit.h"
#include "support/translatecomponent.h"
#include "support/versioninfo.h"

namespace {

// Exit code of a text that could not be written to standard output (EX_IOERR).
constexpr int kOutputFailed = 74;

int Print(FILE* stream, const std::string& text) {
  const bool written = std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
  if (!written) std::fprintf(stderr, "orvane: the text could not be written to standard output\n");
  return written ? 0 : kOutputFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  SetupLanguages("", {"de", "en"}, args);

  switch (const CommandLineRequest request = ReadCommandLine(args); request.Request) {
    case StartRequest::Help:
      return Print(stdout, UsageText());
    case StartRequest::Version: {
      // The version block compiled into this program file.
      TVersionInfo info;
      ReadVersionInfo(ProgramFilePath(), info);
      return Print(stdout, VersionText(info.Version.empty() ? "2.0" : info.Version));
    }
    case StartRequest::Unknown:
      Print(stderr, UnknownOptionText(request.Option));
      return kUsageExitCode;
    case StartRequest::Window:
      break;
  }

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
