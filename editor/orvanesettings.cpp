#include "editor/orvanesettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/filestream.h"
#include "editor/recentfiles.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const QString kFilenameKey = QStringLiteral("Config/Filename");

QString RecentKey(std::size_t i) { return "Config/" + Q(RecentFileKey(i)); }

std::vector<std::string> RecentFilesIn(QSettings& ini) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kRecentFileCount; ++i) names.push_back(ini.value(RecentKey(i)).toString().toStdString());
  return CleanRecentFiles(names);
}

}  // namespace

EditorSettings ReadEditorSettings(const SettingsFiles& files) {
  EditorSettings settings;
  if (!files.Defaults.empty()) {
    QSettings defaults(Q(files.Defaults), QSettings::IniFormat);
    settings.LastFile = defaults.value(kFilenameKey).toString().toStdString();
    settings.RecentFiles = RecentFilesIn(defaults);
  }
  QSettings user(Q(files.User), QSettings::IniFormat);
  if (user.contains(kFilenameKey)) settings.LastFile = user.value(kFilenameKey).toString().toStdString();
  if (const auto recent = RecentFilesIn(user); !recent.empty()) settings.RecentFiles = recent;
  return settings;
}

void WriteEditorSettings(const std::string& userFile, const std::string& lastFile,
                         const std::vector<std::string>& recentFiles) {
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
    if (!old.copy(copy)) throw EFileStreamError(CannotCreateFileText(copy.toStdString(), old.errorString().toStdString()));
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
    ini.sync();
    if (ini.status() != QSettings::NoError)
      throw EFileStreamError(CannotCreateFileText(copy.toStdString(), std::strerror(EIO)));
  }
  QFile composed(copy);
  if (!composed.open(QIODevice::ReadOnly)) throw EFileStreamError(CannotOpenFileText(copy.toStdString(), composed.errorString().toStdString()));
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
