// Where the settings are kept: beside the program when its folder may be
// written, else in the user's configuration folder with the program folder's
// file as a system-wide default that is never written; the recent files; and a
// settings file that cannot be written at the end.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "testkit/timefactor.h"
#include "editor/orvanemain.h"
#include "editor/orvanesettings.h"
#include "editor/tests/orvanetestkit.h"
#include "support/settingslocation.h"

namespace {

const mbr::DiskGeometry kGeometry{5000, 255, 63, 512};

// What the program writes on standard error while it is alive.
class StderrCapture {
 public:
  // Redirects descriptor 2 itself, so text is caught whether it comes through stdio or a direct
  // write. The flush comes first so that text buffered earlier still goes to the old target.
  explicit StderrCapture(const QString& file) {
    fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    // Text still in the buffer must reach the file before descriptor 2 points back to the old
    // target.
    fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  // A duplicate of the original descriptor 2, owned by this object and closed after it is
  // restored.
  int saved_;
};

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString Path(const QString& name) const { return dir_->filePath(name); }
  QString Program() const { return Path("prog"); }
  // The settings file is named after the running executable, here the test binary, so the name is
  // computed and not fixed.
  QString IniName() const { return QFileInfo(QCoreApplication::applicationFilePath()).baseName() + ".ini"; }
  QString ProgramIni() const { return Program() + "/" + IniName(); }
  QString UserIni() const { return Path("config/" + IniName()); }

  // One start of the program: the first dialog answered by the script.
  std::unique_ptr<THauptForm> Start(ModalScript& script) {
    // The script must be filled before this call, because the dialog opens during the start. A
    // timeout only warns; the caller has to check the result.
    auto w = std::make_unique<THauptForm>(Program().toStdString());
    w->show();
    if (!QTest::qWaitFor([&] { return script.Done(); }, testkit::ScaledMs(5000))) qWarning("modal script not finished");
    return w;
  }
  // Two starts: the first loads data/one.mbr, the second shows where its
  // dialog opens and what the recent files hold.
  void TwoStarts(QString& secondDialogFolder, std::vector<std::string>& recent) {
    {
      ModalScript first;
      first.Then(OpenFile(Path("data/one.mbr")));
      auto w = Start(first);
      // A failed QVERIFY leaves only this helper, not the calling test. The outputs then stay
      // empty and the caller's comparisons fail too.
      QVERIFY(QTest::qWaitFor([&] { return w->CurrentPartitionNumber() == 1; }, testkit::ScaledMs(5000)));
    }
    ModalScript second;
    // Cancelling the file dialog leads to the geometry dialog, so this start needs two answers.
    // Seen()[0] is the file dialog, whose text is the folder it opened in.
    second.Then(CancelDialog()).Then(EnterGeometry("", "", "", CloseBy::OkButton));
    auto w = Start(second);
    QVERIFY(second.Done());
    secondDialogFolder = second.Seen()[0].text;
    recent = w->RecentFiles();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    PrepareTestEnvironment(dir_->path());
    QDir(dir_->path()).mkpath("prog");
    QDir(dir_->path()).mkpath("data");
    QDir(dir_->path()).mkpath("earlier");
    QFile::copy(qEnvironmentVariable("MBR_BIN_DIR") + "/Default.mbr", Program() + "/Default.mbr");
    WriteBytes(Path("data/one.mbr"), ImageBytes(kGeometry, {}));
  }
  void cleanup() {
    // The check is global and would otherwise stay in force for the next test. cleanup() also runs
    // after a test that failed.
    SetProgramFolderWritableCheck(nullptr);
    dir_.reset();
  }

  void writableProgramFolderKeepsTheSettingsBesideIt() {
    QString folder;
    std::vector<std::string> recent;
    TwoStarts(folder, recent);
    QCOMPARE(folder, Path("data"));
    QCOMPARE(recent, std::vector<std::string>{Path("data/one.mbr").toStdString()});
    QSettings ini(ProgramIni(), QSettings::IniFormat);
    QCOMPARE(ini.value("Config/Filename").toString(), Path("data/one.mbr"));
    QCOMPARE(ini.value("Config/Recent1").toString(), Path("data/one.mbr"));
    // Only one of the two places is used: with a writable program folder no user file appears.
    QVERIFY(!QFile::exists(UserIni()));
  }

  void readOnlyProgramFolderIsADefaultForTheUsersFile() {
    // The folder is only declared read-only. It stays writable in fact, so the test can place the
    // default file there, and a write by the program would succeed and show up in the comparison
    // below.
    SetProgramFolderWritableCheck([](const std::string&) { return false; });
    {
      QSettings ini(ProgramIni(), QSettings::IniFormat);
      ini.setValue("Config/Filename", Path("earlier/x.mbr"));
    }
    // Read after the block above, since QSettings writes its values out at the latest when it is
    // destroyed.
    const std::vector<uint8_t> systemWide = ReadBytes(ProgramIni());
    {
      // The system-wide default serves a user without a file of their own.
      ModalScript script;
      script.Then(CancelDialog()).Then(EnterGeometry("", "", "", CloseBy::OkButton));
      auto w = Start(script);
      QVERIFY(script.Done());
      QCOMPARE(script.Seen()[0].text, Path("earlier"));
      // The values came from the default file, yet the user's file is already the one named for
      // writing.
      QCOMPARE(QString::fromStdString(w->SettingsFile()), UserIni());
    }
    QString folder;
    std::vector<std::string> recent;
    TwoStarts(folder, recent);
    QCOMPARE(folder, Path("data"));  // the user's file wins
    // The default's earlier/x.mbr was set as Filename only, so it does not count among the recent
    // files.
    QCOMPARE(recent.size(), std::size_t{1});
    // Compared byte by byte after three starts, two of which had no user choice but to fall back
    // on or override this default.
    QVERIFY(ReadBytes(ProgramIni()) == systemWide);
    QSettings user(UserIni(), QSettings::IniFormat);
    QCOMPARE(user.value("Config/Filename").toString(), Path("data/one.mbr"));
  }

  void recentFilesInTheFileMenu() {
    WriteBytes(Path("data/two.mbr"), ImageBytes({77, 16, 63, 512}, {}));
    {
      ModalScript script;
      script.Then(OpenFile(Path("data/one.mbr")));
      auto w = Start(script);
      QVERIFY(QTest::qWaitFor([&] { return w->CurrentPartitionNumber() == 1; }, testkit::ScaledMs(5000)));
      ModalScript load;
      load.Then(OpenFile(Path("data/two.mbr")));
      // trigger() returns only after the dialog is answered, so load is filled before it and can
      // be checked right after.
      w->findChild<QAction*>("loadMBR")->trigger();
      QVERIFY(load.Done());
    }
    ModalScript script;
    script.Then(CancelDialog()).Then(EnterGeometry("", "", "", CloseBy::OkButton));
    auto w = Start(script);
    QVERIFY(script.Done());
    // This is a new start, so the two entries come from the settings file and not from memory. The
    // newest stands first.
    const QList<QAction*> entries = w->findChild<QMenu*>("RecentMenu")->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]->text(), "&1 " + Path("data/two.mbr"));
    QCOMPARE(entries[1]->text(), "&2 " + Path("data/one.mbr"));
    w->findChild<QAction*>("RecentFile2")->trigger();
    QTRY_COMPARE(w->windowTitle(), "MBR loaded from: " + Path("data/one.mbr"));
    // Opening the second entry moves it to the front.
    QCOMPARE(w->findChild<QAction*>("RecentFile1")->text(), "&1 " + Path("data/one.mbr"));
  }

  void settingsThatCannotBeWrittenAreNamedOnStandardError() {
    SetProgramFolderWritableCheck([](const std::string&) { return false; });
    QDir(Path("config")).removeRecursively();
    // A path that leads through a plain file fails for every user, whereas permission bits would
    // not stop root.
    WriteBytes(Path("config"), {'x'});  // the configuration folder is a plain file
    {
      ModalScript script;
      script.Then(OpenFile(Path("data/one.mbr")));
      auto w = Start(script);
      QVERIFY(QTest::qWaitFor([&] { return w->CurrentPartitionNumber() == 1; }, testkit::ScaledMs(5000)));
      // Declared after the window is loaded, so only what is written while quitting is caught. It
      // ends with this block, before the file is read.
      StderrCapture capture(Path("stderr.txt"));
      w.reset();  // quitting is not stopped
    }
    QFile log(Path("stderr.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(log.readAll());
    // One line for the whole failure, not one for each setting.
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains("\"" + UserIni() + "\"") && said.contains("Not a directory"), qPrintable(said));
  }

  // A write of the settings that fails in the scratch copy (here a file-size
  // limit, as a full disk): the text names the settings file and the reason.
  void failedSettingsWriteNamesTheFileAndItsReason() {
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    const std::string userFile = UserIni().toStdString();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{16, 16};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string said = "no error";
      try {
        WriteEditorSettings(userFile, std::string(200, 'f'), {}, std::nullopt);
      } catch (const std::exception& e) {
        said = e.what();
      }
      [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    QCOMPARE(QString::fromStdString(said), "Cannot create file \"" + UserIni() + "\". " + std::strerror(EFBIG));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SettingsTest test;
  // The number of failed tests becomes the exit code.
  return QTest::qExec(&test, argc, argv);
}

#include "orvane_settings_test.moc"
