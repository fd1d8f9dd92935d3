// Translating widgets and Qt's own texts through orvane's catalogues.
//
// Start-up order: SetupLanguages (gnugettextinit.h) before the application
// object, then InstallQtTranslators(app) right after creating it, then the
// windows, each calling TranslateComponent as the first step of its creation.
#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QWidget>
#include <string>

// Looks up every text of root and of the widgets and actions below it in the
// domain ("" = "default") and replaces each one that has a translation:
// window titles, tool tips, labels, button texts, group titles, combo items,
// memo lines, list items, table headings, tab texts, menu titles and actions.
// Fonts and object names are never touched.
void TranslateComponent(QWidget* root, const std::string& domain = "");

// GetText / DGetText / LibGetText as QString.
QString Tr(const char* msgid);
QString TrIn(const char* domain, const char* msgid);
QString TrLib(const char* msgid);

// The locale of the chosen language (dates and numbers as German writes them
// under /lang:de), or the system's where no catalogue language is chosen.
QLocale UiLocale();

// Installs, owned by app, Qt's shipped qtbase catalogue of the chosen language
// (when orvane has catalogues for it; a missing file is no error) and our
// translator, which is asked first: "default", then the library domain; and
// makes UiLocale Qt's default locale, so that Qt's own dialogs write dates,
// sizes and file types in the chosen language too.
void InstallQtTranslators(QCoreApplication& app);
