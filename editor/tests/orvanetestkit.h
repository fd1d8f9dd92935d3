// Helpers of orvane's widget tests: image files in a scratch folder, and the
// steps that answer orvane's own dialogs in a modal script of the test kit.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mbr/mbrimage.h"
#include "testkit/qtestkit.h"

// Bytes of an image with the given geometry and entries (1 to 4), signature set.
std::vector<uint8_t> ImageBytes(const mbr::DiskGeometry& g, const std::vector<mbr::EntryBytes>& entries);
void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const QString& path);
mbr::EntryBytes Entry(std::initializer_list<int> bytes);
// An entry of `count` sectors from `first`, with the CHS bytes of its sectors on 255 x 63.
mbr::EntryBytes Placed(uint8_t type, uint32_t first, uint32_t count, bool active = false);

// The dialogs are answered with the test kit's script.
using testkit::Answer;
using testkit::CancelDialog;
using testkit::ModalScript;
using testkit::ModalSeen;
using testkit::OpenFile;
using testkit::PressOk;
using testkit::TypeFileName;

// Steps for orvane's own dialogs.
ModalScript::Step EnterNumber(const QString& text);       // number input dialog: type and OK
// disk-characteristics dialog: type the three texts (empty keeps a field), then close
enum class CloseBy { OkButton, EnterKey, CloseBox };
ModalScript::Step EnterGeometry(const QString& c, const QString& h, const QString& s, CloseBy how);

class THauptForm;

// The child widget of this name; a test that names a missing one stops.
template <typename T>
T* NamedChild(const QObject& parent, const char* name) {
  T* t = parent.findChild<T*>(name);
  if (t == nullptr) qFatal("no widget %s", name);
  return t;
}

// Shows a window whose program folder is the given one, choosing the image in
// its first dialog; true once the window shows the image (row 1 selected).
// The window is kept in w either way.
bool OpenWindowOn(std::unique_ptr<THauptForm>& w, const QString& folder, const QString& image);

// Runs a program in the folder with the disk image as BIOS disk 0, the input
// on its standard input; its output, or nothing (and a warning) where it fails.
std::optional<QString> RunOnDisk(const QString& folder, const QString& program, const QStringList& args,
                                 const QString& disk, const QByteArray& input = {});

// Points XDG folders and the language at a scratch place, English texts.
void PrepareTestEnvironment(const QString& scratch);
