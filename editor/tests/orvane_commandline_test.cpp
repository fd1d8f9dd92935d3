// What orvane's command line asks for before a window exists.
#include "editor/commandline.h"

#include <gtest/gtest.h>

#include "support/gettext.h"

namespace {

// The braced list of each test becomes the argument vector, with no program name in front, so
// `Read({})` is a start without arguments.
CommandLineRequest Read(std::vector<std::string> args) { return ReadCommandLine(args); }

}  // namespace

TEST(ReadCommandLine, HelpAndVersionBeforeAnythingElse) {
  for (const char* help : {"--help", "-h", "-?", "/?"}) EXPECT_EQ(Read({help}).Request, StartRequest::Help) << help;
  // A language switch and a file name ahead of the request word do not hide it.
  EXPECT_EQ(Read({"/lang:de", "disk.mbr", "--help"}).Request, StartRequest::Help);
  EXPECT_EQ(Read({"--version"}).Request, StartRequest::Version);
  // The first request word wins.
  EXPECT_EQ(Read({"--version", "--help"}).Request, StartRequest::Version);
  // The first request also settles the outcome against a later unknown option, which alone would
  // give Unknown.
  EXPECT_EQ(Read({"--help", "--bogus"}).Request, StartRequest::Help);
}

TEST(ReadCommandLine, UnknownDoubleDashOptionsAreNamed) {
  const CommandLineRequest r = Read({"disk.mbr", "--bogus"});
  EXPECT_EQ(r.Request, StartRequest::Unknown);
  EXPECT_EQ(r.Option, "--bogus");
  // The whole word has to match: beginning with "--help" does not make it a help request.
  EXPECT_EQ(Read({"--helpme"}).Option, "--helpme");
  EXPECT_EQ(Read({"--lang=de"}).Request, StartRequest::Unknown);
}

TEST(ReadCommandLine, WindowStartsOtherwise) {
  EXPECT_EQ(Read({}).Request, StartRequest::Window);
  // A leading slash alone does not make a word an option, since absolute paths begin with one too.
  EXPECT_EQ(Read({"disk.mbr", "/lang:de", "-lang:en", "/:de", "/home/me/DISK0.MBR"}).Request, StartRequest::Window);
  // Qt's own options, with one dash or two, and single-dash words are left alone.
  EXPECT_EQ(Read({"-platform", "offscreen", "--style=fusion", "--platform", "xcb", "-x"}).Request,
            StartRequest::Window);
  // After "--" every word is a file name.
  EXPECT_EQ(Read({"--", "--help"}).Request, StartRequest::Window);
  // Without the "--" in front, the same word gives Unknown.
  EXPECT_EQ(Read({"--", "--bogus"}).Request, StartRequest::Window);
}

TEST(CommandLineTexts, UsageVersionAndTheUnknownOption) {
  UseLanguage("en");
  const std::string usage = UsageText();
  EXPECT_TRUE(usage.starts_with("Usage: orvane [/lang:de | /lang:en] [FILE]\n"));
  for (const char* word : {"/lang:de", "--version", "--help", "FILE"}) EXPECT_NE(usage.find(word), std::string::npos) << word;
  EXPECT_EQ(VersionText("2.0.0.0"), "orvane 2.0.0.0\n");
  EXPECT_EQ(UnknownOptionText("--bogus"), "orvane: unknown option --bogus\nTry \"orvane --help\" for the options.\n");
  UseLanguage("de");
  EXPECT_TRUE(UsageText().starts_with("Aufruf: orvane [/lang:de | /lang:en] [DATEI]\n"));
  EXPECT_EQ(UnknownOptionText("--x"), "orvane: unbekannte Option --x\n\"orvane --help\" nennt die Optionen.\n");
  // The chosen language is shared state that UsageText and UnknownOptionText read without a
  // parameter, so English is set again for whatever runs next in this process.
  UseLanguage("en");
}
