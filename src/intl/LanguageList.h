#pragma once

#include <QList>
#include <QString>

// The languages a chooser offers: one item per language file ("vt_*.int") in the program's
// folder, named by its "Language=" line, and the item to select for the current language.
struct TLanguageItem {
  QString Text; // the language's own name, as the file gives it
  QString File; // the file name, without a folder
};

struct TLanguageList {
  QList<TLanguageItem> Items;
  int Selected = -1; // -1 only when Items is empty
};

// Without any language file the list holds "English" for "vt_en.int". currentLanguage is the
// "CurrentLanguage" setting: its item is selected (an exact match first, else one that differs
// only in letter case), else the first item. An empty setting stands for English.
TLanguageList ListLanguages(const QString &folder, const QString &currentLanguage);

// The installer's list: "name=file" for each language file in the folder, named by the
// "Language" value of its "[Intl File 4.0]" section with every "&" removed, sorted by text
// without exact duplicates; files whose name is empty or "&" are left out. Without any,
// "English=vt_en.int".
QStringList ListInstallerLanguages(const QString &folder);
