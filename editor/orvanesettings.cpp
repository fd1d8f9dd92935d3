#include "editor/orvanesettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mbr/filereplace.h"
#include "support/filestream.h"
#include "editor/recentfiles.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const QString kFilenameKey = QStringLiteral("Config/Filename");

QString RecentKey(std::size_t i) { return "Config/" + Q(RecentFileKey(i)); }

std::vector<std::string> RecentFilesIn(QSettings& ini) {
  // A missing key reads as an empty string, so the list passed to CleanRecentFiles has
  // kRecentFileCount entries, whatever the file holds.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kRecentFileCount; ++i) names.push_back(ini.value(RecentKey(i)).toString().toStdString());
  return CleanRecentFiles(names);
}

const char* const kWindowKeys[] = {"Window/Left", "Window/Top", "Window/Width", "Window/Height"};
const QString kMaximizedKey = QStringLiteral("Window/Maximized");

// All or nothing: one missing or non-numeric key gives nullopt, so a place is never mixed from two
// files. Left and Top may be negative, but a width or height of 0 or less rejects the whole place.
std::optional<WindowPlace> WindowPlaceIn(QSettings& ini) {
  int numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    numbers[i] = ini.value(kWindowKeys[i]).toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
  return WindowPlace{numbers[0], numbers[1], numbers[2], numbers[3], ini.value(kMaximizedKey).toBool()};
}

// QSettings tells only that its write failed, not why. The reason is that of
// the scratch folder: 64 KiB (more than settings hold) written there by
// our own writer shows it (a full disk, a size limit); EIO where it succeeds.
int ScratchWriteError(const QString& folder) {
  const std::vector<uint8_t> probe(64 * 1024, '\n');
  const std::string path = (folder + "/probe").toStdString();
  const int err = mbr::ReplaceFile(path, probe);
  ::unlink(path.c_str());
  return err != 0 ? err : EIO;
}

}  // namespace

EditorSettings ReadEditorSettings(const SettingsFiles& files) {
  EditorSettings settings;
  if (!files.Defaults.empty()) {
    QSettings defaults(Q(files.Defaults), QSettings::IniFormat);
    settings.LastFile = defaults.value(kFilenameKey).toString().toStdString();
    settings.RecentFiles = RecentFilesIn(defaults);
    settings.Window = WindowPlaceIn(defaults);
  }
  QSettings user(Q(files.User), QSettings::IniFormat);
  // Tested with contains, not for emptiness: an empty name stored in the user's file still
  // overrides the default one.
  if (user.contains(kFilenameKey)) settings.LastFile = user.value(kFilenameKey).toString().toStdString();
  // The lists are not merged: a non-empty user list replaces the default list whole, an empty one
  // leaves it standing.
  if (const auto recent = RecentFilesIn(user); !recent.empty()) settings.RecentFiles = recent;
  if (const auto window = WindowPlaceIn(user)) settings.Window = window;
  return settings;
}

void WriteEditorSettings(const std::string& userFile, const std::string& lastFile,
                         const std::vector<std::string>& recentFiles, const std::optional<WindowPlace>& window) {
  // QSettings writes the ini text into a scratch copy of the user's file; the
  // file itself is replaced by our own writer, which names the system's reason
  // when that fails (QSettings only tells that it failed).
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw EFileStreamError(CannotCreateFileText(userFile, scratch.errorString().toStdString()));
  const QString copy = scratch.filePath("settings.ini");
  if (QFile::exists(Q(userFile))) {
    // A file that cannot be read is not replaced by one without its content.
    QFile old(Q(userFile));
    if (!old.open(QIODevice::ReadOnly)) throw EFileStreamError(CannotOpenFileText(userFile, old.errorString().toStdString()));
    if (!old.copy(copy)) throw EFileStreamError(CannotCreateFileText(userFile, old.errorString().toStdString()));
  }
  {
    QSettings ini(copy, QSettings::IniFormat);
    if (!lastFile.empty()) ini.setValue(kFilenameKey, Q(lastFile));
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
      if (i < recentFiles.size())
        ini.setValue(RecentKey(i), Q(recentFiles[i]));
      else
        ini.remove(RecentKey(i));
    }
    if (window) {
      const int numbers[4] = {window->Left, window->Top, window->Width, window->Height};
      for (int i = 0; i < 4; ++i) ini.setValue(kWindowKeys[i], numbers[i]);
      ini.setValue(kMaximizedKey, window->Maximized);
    }
    ini.sync();
    if (ini.status() != QSettings::NoError)
      throw EFileStreamError(CannotCreateFileText(userFile, std::strerror(ScratchWriteError(scratch.path()))));
  }
  QFile composed(copy);
  if (!composed.open(QIODevice::ReadOnly)) throw EFileStreamError(CannotCreateFileText(userFile, composed.errorString().toStdString()));
  const QByteArray text = composed.readAll();
  const std::vector<uint8_t> bytes(text.begin(), text.end());

  // The user's configuration folder may not exist yet.
  const std::filesystem::path folder = std::filesystem::path(userFile).parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) throw EFileStreamError(CannotCreateFileText(userFile, ec.message()));
  }
  WriteFileReplacing(userFile, bytes);
}
