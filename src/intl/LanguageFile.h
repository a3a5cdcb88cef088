#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Language files: plain text, one window section per window ("[dlgOptions]"), keys such as
// "btnOK.Caption=OK", and a [Strings] section holding the message table row by row. This part
// reads and decodes them and knows their key syntax; putting the texts on widgets is the
// window layer's business.

// The language in effect. Lines are kept until another existing file is loaded; the font
// values survive a file that does not name them.
struct TLanguageState {
  QStringList Lines;
  int Charset = 1;
  QString FontName = QStringLiteral("Tahoma");
  int FontSize = 0;
};

TLanguageState &LanguageState();

// One key line split at its first "=": "lbName.Caption=Text" gives Name "lbName", Property
// "Caption" and Value "Text"; "Caption=Text" gives Name "Caption" and no property. Nothing is
// trimmed: "Caption =x" has the name "Caption ".
struct TLanguageKey {
  QString Name;
  QString Property;
  QString Value;
};
// False (and key untouched) for a line without "=".
bool SplitLanguageKey(const QString &line, TLanguageKey &key);

// True when the text holds a character between 'A' and 'z'; texts without one (numbers,
// punctuation) are not worth translating.
bool HasTranslatableText(const QString &text);

// iconv's name of the Windows code page behind a font charset number; empty when unknown.
QByteArray CodePageOfCharset(int charset);

// The text of a language file. "Format=UTF8" before the first section means UTF-8; otherwise
// the bytes are read in the code page of the file's "Charset" number. Lines may end in CR,
// LF or CR LF. problem receives a description of anything that was wrong (an unknown
// charset, bytes that are not valid text); the lines are returned all the same.
QStringList DecodeLanguageFile(const QByteArray &bytes, QString *problem = nullptr);

// Reads and decodes a file; false when it does not exist or cannot be read. Files are read up
// to kMaxLanguageFileSize: a language file is a few hundred kilobytes, anything far bigger is
// not one.
constexpr qint64 kMaxLanguageFileSize = 16 * 1024 * 1024;
bool ReadLanguageFile(const QString &path, QStringList &lines, QString *problem = nullptr);

// The language code in a language file's name ("vt_de.int" gives "de"); empty for other names.
QString LanguageCodeOfFile(const QString &fileName);
