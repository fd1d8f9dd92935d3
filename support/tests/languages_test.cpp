// The language start-up on the real path: a program run with the command line,
// a configuration file in a temporary XDG_CONFIG_HOME and the locale variables,
// against the catalogues built into it. Each case is a fresh process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// What one run of the probe printed, cut into its values. The index stays -1 when no "index" line
// arrived, so a run that failed to start cannot pass for a choice of entry 0.
struct Outcome {
  int index = -1;
  std::string names;  // "code=name;" for each entry
  std::string quit;   // GetText("&Quit")
  std::string error;  // the library's "Error"
};

// Gives each test its own scratch folder, which serves as XDG_CONFIG_HOME, and runs the probe
// there as a child process. A fresh process matters because the language is chosen once at
// start-up from the arguments, the environment and the file.
class LanguageStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = scratch_.Path();
    // The link leads to the running test binary, so the probe is found in the same build folder
    // whatever the working directory is.
    probe_ = fs::read_symlink("/proc/self/exe").parent_path() / "support_langprobe";
  }

  // Opening the stream truncates the file, so a later call replaces the earlier configuration.
  // With an empty subfolder the file lies directly in the scratch folder.
  void WriteConfig(const std::string& text, const std::string& subfolder = "") {
    fs::create_directories(config_ / subfolder);
    std::ofstream(config_ / subfolder / "support_langprobe.cfg") << text;
  }

  // Runs the probe with only the given variables (and XDG_CONFIG_HOME) set.
  Outcome Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    return RunProgram(probe_, args, std::move(env));
  }

  // Starts the program with exactly the given environment, collects its standard output through a
  // pipe and parses the "key=value" lines. Nothing is inherited from the tester's own environment,
  // so a LANG or HOME set there cannot change a result.
  Outcome RunProgram(const fs::path& program, const std::vector<std::string>& args,
                     std::map<std::string, std::string> env) {
    // emplace leaves an existing entry alone, so a test can pass its own XDG_CONFIG_HOME, even an
    // empty one.
    env.emplace("XDG_CONFIG_HOME", config_.string());
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    // Both lists only point into strings held elsewhere: envText, argCopy and the program path.
    // Those must be complete before their pointers are taken and must live until execve, since a
    // growing vector would move its strings.
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = args;
    for (auto& a : argCopy) argv.push_back(a.data());
    // execve finds the end of both lists by a null pointer.
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    // In the child, standard output becomes the pipe's write end, then the probe replaces the
    // process image. execve returns only on failure.
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execve(argv[0], argv.data(), envp.data());
      // _exit skips the exit handlers and buffered output copied from the test process by fork.
      // The status 127 makes the check on the exit code fail in the parent.
      _exit(127);
    }
    // The parent has to give up its own write end before reading. While any write end is open,
    // read never reports the end of the data and the loop would wait forever.
    close(fds[1]);
    std::string out;
    char buf[512];
    // Reads to the end before waitpid: a child that fills the pipe would block on writing while
    // the parent waited for it to exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe failed: " << program;

    Outcome o;
    std::size_t pos = 0;
    while (pos < out.size()) {
      const std::size_t nl = out.find('\n', pos);
      const std::string line = out.substr(pos, nl - pos);
      // A last line without a newline gives npos. substr then takes the rest of the text, and pos
      // is set to the end so that the loop stops.
      pos = nl == std::string::npos ? out.size() : nl + 1;
      // Only the first "=" separates key and value. "names==System language;de=German;" gives the
      // key "names" and the value "=System language;de=German;", whose own signs are kept.
      const std::size_t eq = line.find('=');
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "index") o.index = std::stoi(value);
      if (key == "names") o.names = value;
      if (key == "quit") o.quit = value;
      if (key == "error") o.error = value;
    }
    return o;
  }

  testkit::ScratchFolder scratch_{"orvane-lang"};
  fs::path config_;
  fs::path probe_;
};

// The first entry has an empty code, hence the leading "=". With the default codes, index 0 is the
// system language, 1 German and 2 English.
const char* kGermanNames = "=System-Sprache;de=Deutsch;en=Englisch;";
const char* kEnglishNames = "=System language;de=German;en=English;";

}  // namespace

// The option name may be shortened down to nothing ("/:de") but not lengthened ("/language:de"). A
// value that names no listed language is passed over, so "/lang:xx" leaves the choice to
// "/lang:de"; of two known values the first wins.
TEST_F(LanguageStartup, CommandLineOption) {
  const std::map<std::string, std::string> english = {{"LANG", "C"}};
  const std::map<std::string, std::string> german = {{"LANG", "de_DE.UTF-8"}};
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int index;
  } cases[] = {
      {{"/LANG:DE"}, english, 1},
      {{"-l:en"}, german, 2},
      {{"/:de"}, english, 1},
      {{"/language:de"}, english, 0},
      {{"/lang=de"}, english, 0},
      {{"/lang"}, english, 0},
      {{"lang:de"}, english, 0},  // neither "/" nor "-"
      {{"/home/u/disk.mbr", "/lang:xx", "/lang:de"}, english, 1},
      {{"/lang:de", "-lang:en"}, english, 1},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.args, c.env);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(o.index, c.index) << what;
    // Index 0 leaves the texts to LANG, so the expected language then depends on the row's
    // environment, not on the index alone.
    const bool inGerman = c.index == 1 || (c.index == 0 && c.env.at("LANG") != "C");
    EXPECT_EQ(o.quit, inGerman ? "&Ende" : "&Quit") << what;
    EXPECT_EQ(o.names, inGerman ? kGermanNames : kEnglishNames) << what;
    EXPECT_EQ(o.error, inGerman ? "Fehler" : "Error") << what;
  }
}

// The file asks for German, yet the first run stays English: the empty value ends the search
// before the file is read. The second run shows that index 0 follows LANG and does not simply mean
// English.
TEST_F(LanguageStartup, EmptyOptionValueIsTheSystemLanguageWithoutTheConfigFile) {
  WriteConfig("[Language]\nLangID=de\n");
  const Outcome o = Run({"/lang:"}, {{"LANG", "C"}});
  EXPECT_EQ(o.index, 0);
  EXPECT_EQ(o.quit, "&Quit");
  EXPECT_EQ(Run({"/lang:"}, {{"LANG", "de_DE.UTF-8"}}).quit, "&Ende");
}

// LANG is German in each row of the table, so "&Quit" can come only from the file. A code that is
// not in the list, such as "fr", counts as no choice.
TEST_F(LanguageStartup, ConfigurationFile) {
  const struct { const char* file; int index; const char* quit; } cases[] = {
      {"[Language]\nLangID=EN\n", 2, "&Quit"},
      {"[Language]\nLangID=\n", 0, "&Ende"},
      {"[Language]\n", 0, "&Ende"},
      {"[Language]\nLangID=fr\n", 0, "&Ende"},
      {"[Other]\nLangID=en\n", 0, "&Ende"},
      {"[language]\r\nlangid = en \r\n", 2, "&Quit"},  // ini names ignore case; CR LF lines
      {"\xEF\xBB\xBF[Language]\nLangID=\"en\"\n", 2, "&Quit"},  // byte-order mark, quoted value
  };
  for (const auto& c : cases) {
    WriteConfig(c.file);
    const Outcome o = Run({}, {{"LANG", "de_DE.UTF-8"}});
    EXPECT_EQ(o.index, c.index) << c.file;
    EXPECT_EQ(o.quit, c.quit) << c.file;
  }
  // An unknown option value passes on to the file.
  WriteConfig("[Language]\nLangID=de\n");
  // LANG is "C" here, so index 1 can come only from the file.
  EXPECT_EQ(Run({"/lang:xx"}, {{"LANG", "C"}}).index, 1);
}

// The second run leaves the subfolder out and must not find the file, which shows that the first
// one found it through PROBE_SUBFOLDER.
TEST_F(LanguageStartup, ConfigurationFileLiesInTheSubfolder) {
  WriteConfig("[Language]\nLangID=de\n", "sub");
  EXPECT_EQ(Run({}, {{"LANG", "C"}, {"PROBE_SUBFOLDER", "sub"}}).index, 1);
  EXPECT_EQ(Run({}, {{"LANG", "C"}}).index, 0);
}

TEST_F(LanguageStartup, LongCodesAreCutToTwoLetters) {
  const Outcome o = Run({"/lang:de"}, {{"LANG", "C"}, {"PROBE_CODES", "de_DE,en"}});
  EXPECT_EQ(o.index, 1);
  EXPECT_EQ(o.names, kGermanNames);
}

TEST_F(LanguageStartup, SystemLanguage) {
  const struct {
    std::map<std::string, std::string> env;
    const char* quit;
  } cases[] = {
      {{{"LANG", "de_DE.UTF-8"}}, "&Ende"},
      {{{"LANG", "de_AT"}}, "&Ende"},           // full code first, then "de"
      {{{"LANG", "de"}}, "&Ende"},
      {{{"LANG", "fr_FR.UTF-8"}}, "&Quit"},     // no catalogue: English
      {{{"LANG", "C"}}, "&Quit"},
      {{{"LANG", "../../de"}}, "&Quit"},        // never a path
      {{{"LC_ALL", "de_DE.UTF-8"}}, "&Ende"},   // no LANG: the locale setting
      {{{"LC_MESSAGES", "de_CH.UTF-8"}}, "&Ende"},
      {{{"LC_ALL", "en_GB.UTF-8"}}, "&Quit"},
      {{}, "&Quit"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}}, "&Quit"},  // LANG is asked first
  };
  for (const auto& c : cases) {
    // No options and no configuration file, so the index stays 0 and the quit text alone shows
    // which catalogue LANG or the locale variables led to.
    const Outcome o = Run({}, c.env);
    EXPECT_EQ(o.index, 0);
    EXPECT_EQ(o.quit, c.quit) << ::testing::PrintToString(c.env);
  }
}

// Catalogues beside the program: locale/<code>/LC_MESSAGES/<domain>.mo below
// the program folder, the full code before its first two letters, and the
// catalogues carried in the program before files of the same name.
TEST_F(LanguageStartup, CatalogueFilesBesideTheProgram) {
  if (std::system("msgfmt --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no msgfmt";
  const fs::path program = config_ / "prog" / "support_langprobe";
  fs::create_directories(program.parent_path());
  // The program is copied because catalogues are looked up below its own folder; the build folder
  // stays untouched.
  fs::copy_file(probe_, program);
  auto catalogue = [&](const std::string& code, const std::string& quit) {
    const fs::path folder = program.parent_path() / "locale" / code / "LC_MESSAGES";
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the .po file is complete
    // before msgfmt reads it.
    std::ofstream(folder / "default.po")
        << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        << "msgid \"&Quit\"\nmsgstr \"" << quit << "\"\n";
    const std::string cmd = "msgfmt -o '" + (folder / "default.mo").string() + "' '" +
                            (folder / "default.po").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  catalogue("fr", "&Quitter");
  catalogue("fr_CA", "&Sortir");
  // This text must never appear: German is built into the program, and "&Ende" below proves that
  // the built-in catalogue goes first.
  catalogue("de", "&Nicht diese");
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "fr_CA.UTF-8"}}).quit, "&Sortir");
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "fr_FR.UTF-8"}}).quit, "&Quitter");
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "de_DE.UTF-8"}}).quit, "&Ende");

  // A damaged catalogue leaves the texts English; the start goes on.
  const fs::path damaged = program.parent_path() / "locale/it/LC_MESSAGES";
  fs::create_directories(damaged);
  std::ofstream(damaged / "default.mo") << "\xde\x12\x04\x95 not really a catalogue";
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "it_IT.UTF-8"}}).quit, "&Quit");
}

TEST_F(LanguageStartup, WithoutAnApplicationDataFolderTheConfigLiesBesideTheProgram) {
  const fs::path program = config_ / "prog" / "support_langprobe";
  fs::create_directories(program.parent_path());
  fs::copy_file(probe_, program);
  std::ofstream(program.parent_path() / "support_langprobe.cfg") << "[Language]\nLangID=de\n";
  // An empty XDG_CONFIG_HOME and no HOME: no application-data folder.
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "C"}, {"XDG_CONFIG_HOME", ""}}).index, 1);
  // With the application-data folder set again, the file beside the program is not read.
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "C"}}).index, 0);
}

// The program name loses only its last dot part, and a name with a dot gets no
// ".cfg": "my.tool.bin" reads <config>/my.tool.
TEST_F(LanguageStartup, ProgramNameWithDotsNamesTheConfigFile) {
  const fs::path program = config_ / "prog" / "my.tool.bin";
  fs::create_directories(program.parent_path());
  fs::copy_file(probe_, program);
  // Written directly, since WriteConfig has a fixed file name.
  std::ofstream(config_ / "my.tool") << "[Language]\nLangID=de\n";
  EXPECT_EQ(RunProgram(program, {}, {{"LANG", "C"}}).index, 1);
}
