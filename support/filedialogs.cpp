#include "support/filedialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

#include "support/translatecomponent.h"

namespace {

// The columns of Qt's file list.
enum { kNameColumn = 0, kSizeColumn = 1, kTypeColumn = 2, kDateColumn = 3 };

}  // namespace

QVariant TFileListProxy::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (files == nullptr || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  const QLocale locale = UiLocale();
  switch (index.column()) {
    case kSizeColumn:
      // "520 Byte", "1,5 MiB" under /lang:de (Qt writes the system's "520 bytes").
      if (!files->isDir(source)) return locale.formattedDataSize(files->size(source));
      break;
    case kTypeColumn:
      // The shared MIME database names types in the chosen language where it
      // can; what it leaves in English ("unknown", "Folder"), orvane's
      // catalogue may know.
      return TrLib(QIdentityProxyModel::data(index, role).toString().toUtf8().constData());
    case kDateColumn:
      return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    default:
      break;
  }
  return QIdentityProxyModel::data(index, role);
}

void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFont(QApplication::font());
  dialog.setProxyModel(new TFileListProxy(&dialog));
  // Size, type and date as wide as their texts; the name takes the rest.
  if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    for (int column : {kSizeColumn, kTypeColumn, kDateColumn})
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
}
