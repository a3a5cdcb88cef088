#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// Putting a language file's texts on the windows, and writing the English template that
// translators start from. The file itself is read by intl/LanguageFile.

// Reads the file into the language state and applies it to every window. A missing file
// changes nothing and returns false; a broken one is applied as far as it is sound, with
// what was wrong written to the debug log. Switches Qt's own texts (standard buttons) to the
// file's language too.
bool LoadLanguageFile(const QString &path);

// Applies the loaded lines: with a window, only that window's section (and [Strings]); without
// one, every section to the existing window of that name. Does nothing before a file has been
// loaded, so windows keep their built-in texts.
void ApplyLanguage(QWidget *window = nullptr);

// From now on every window gets the language applied when it is first polished, that is,
// after it was made and before it is first shown.
void ApplyLanguageToNewWindows();

// The exceptions of the template: "window." leaves out a window's title, "window.control" a
// control's captions and items, "window.control.Hint" its hint.
QStringList LanguageTemplateExceptions();

// Writes every translatable text of the given windows, in that order, then the message table.
// False with error set when the file cannot be written.
bool WriteLanguageTemplate(const QString &fileName, const QList<QWidget *> &windows,
                           const QStringList &exceptions, QString *error);

// A control whose texts are data rather than words of the program (names, numbers filled in
// at run time) carries this tag and is left out of the template.
constexpr int kNotTranslatedTag = 1973;
void MarkNotTranslated(QObject *control);
