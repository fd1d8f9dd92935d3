// What orvane's command line asks for before any window exists: the usage
// text, the version, or a start of the window. Read before the application
// object is made, so that "--help" and "--version" work without a display.
// No Qt here.
#pragma once

#include <string>
#include <vector>

enum class StartRequest {
  Window,   // start the window (the image file, if any: FileArgument)
  Help,     // "--help", "-h", "-?" or "/?": the usage text on standard output, exit 0
  Version,  // "--version": "orvane 2.0.0.0" on standard output, exit 0
  Unknown,  // an option beginning with "--" that neither orvane nor Qt knows: exit 64
};

struct CommandLineRequest {
  StartRequest Request = StartRequest::Window;
  std::string Option;  // the unknown option, as written
};

// Exit code of a command line that names an unknown option (EX_USAGE of sysexits.h).
inline constexpr int kUsageExitCode = 64;

// args: the command line without the program name. The first request word
// wins; after "--" every argument is a file name. Qt's own options (such as
// "-platform", "--style") are left to Qt, single-dash words to the language
// selection and the file argument, as before.
CommandLineRequest ReadCommandLine(const std::vector<std::string>& args);

// The usage text, translated ("default" domain), ending with a line break.
std::string UsageText();

// "orvane 2.0.0.0\n": the version of the program's version block.
std::string VersionText(const std::string& version);

// The lines on standard error for an unknown option, naming it and "--help".
std::string UnknownOptionText(const std::string& option);
