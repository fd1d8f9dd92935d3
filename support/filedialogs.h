// Qt's own file dialog as orvane shows it: its columns wide enough for what
// they show, and sizes, dates and file types in the window's language (the
// dialog's texts come from Qt's catalogue qtbase_<language>.qm where it is
// installed, else from orvane's library domain). The dialog's model is Qt's;
// a proxy in front of it only writes its size, type and date columns anew.
#pragma once

#include <QFileDialog>
#include <QIdentityProxyModel>

class TFileListProxy : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

// Qt's dialog rather than the platform's, in the desktop's font (not the
// window's designed 8 points), with the proxy and columns that fit their texts.
void PrepareFileDialog(QFileDialog& dialog);
