/*
 * Checks the two lists of languages built from the .int files of a folder: one with display text,
 * file name and a selected index, the other with "name=file" strings for the installer. Each test
 * writes small files into its own temporary folder and compares the result. In both lists files
 * without a usable name drop out, and a folder with no language files still yields English.
 */
#include "intl/LanguageList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Two of the four files qualify. German stands before English, so the order follows the file names
// and not the shown texts, and the selected index refers to that order.
TEST(LanguageList, NamesFilesByTheirLanguageLineAndSelectsTheCurrentOne)
{
  QTemporaryDir folder;
  const std::pair<const char *, QByteArray> files[] = {
      {"vt_de.int", "[Intl File 4.0]\r\nvt_de\r\nLanguage=German (Deutsch)\r\nCharset=1\r\n"},
      {"vt_en.int", "[Intl File 4.0]\nLANGUAGE=English\n"},
      {"vt_ru.int", "; no name line\nCharset=204\n"}, // not a usable language file
      {"vt_xx.txt", "Language=Not a language file\n"},
  };
  for (const auto &[name, text] : files) {
    // Closed at the end of each round, so the text is on disk before the folder is listed.
    QFile file(folder.filePath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  struct Case {
    const char *current;
    int selected;
  };
  const Case cases[] = {
      {"vt_en.int", 1},
      {"VT_DE.INT", 0}, // letter case does not matter
      {"", 1},          // nothing chosen yet: the built-in English
      {"vt_fr.int", 0}, // nothing or a missing file: the first one
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.current);
    const TLanguageList list = ListLanguages(folder.path(), QLatin1String(c.current));
    // Fatal, because the items are read by index below.
    ASSERT_EQ(list.Items.size(), 2);
    EXPECT_EQ(list.Items.at(0).Text, QStringLiteral("German (Deutsch)"));
    EXPECT_EQ(list.Items.at(0).File, QStringLiteral("vt_de.int"));
    EXPECT_EQ(list.Items.at(1).Text, QStringLiteral("English"));
    EXPECT_EQ(list.Selected, c.selected);
  }
}

// The fallback entry names vt_en.int although the folder holds no such file, and it is selected
// even when another language was asked for.
TEST(LanguageList, WithoutLanguageFilesThereIsEnglish)
{
  QTemporaryDir folder;
  const TLanguageList list = ListLanguages(folder.path(), QStringLiteral("vt_de.int"));
  ASSERT_EQ(list.Items.size(), 1);
  EXPECT_EQ(list.Items.at(0).Text, QStringLiteral("English"));
  EXPECT_EQ(list.Items.at(0).File, QStringLiteral("vt_en.int"));
  EXPECT_EQ(list.Selected, 0);
}

// The name must come from the header block: "Language=Not this" in a later section is ignored, and
// vt_yy.int has no such block. Blanks and "&" are taken off, so " &Deutsch " becomes "Deutsch" and
// a lone "&" leaves nothing. In the Russian file the Format line follows the name, so the decoding
// has to be settled before the name is read.
TEST(LanguageList, InstallerNamesFilesByTheirHeaderValueWithoutAmpersands)
{
  QTemporaryDir folder;
  const std::pair<const char *, QByteArray> files[] = {
      {"vt_ru.int",
       "[Intl File 4.0]\r\nLanguage=\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9\r\n"
       "Format=UTF8\r\n"},
      {"vt_de.int", "[Intl File 4.0]\nLanguage = &Deutsch \n"},
      {"vt_en.int", "[Intl File 4.0]\nCharset=1\nLanguage=English\n[dlgX]\nLanguage=Not this\n"},
      {"vt_xx.int", "[Intl File 4.0]\nLanguage=&\n"}, // no usable name
      {"vt_yy.int", "[Other]\nLanguage=Elsewhere\n"},
  };
  for (const auto &[name, text] : files) {
    QFile file(folder.filePath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  EXPECT_EQ(ListInstallerLanguages(folder.path()),
            QStringList({QStringLiteral("Deutsch=vt_de.int"), QStringLiteral("English=vt_en.int"),
                         QStringLiteral("Русский=vt_ru.int")}));
  QTemporaryDir empty;
  EXPECT_EQ(ListInstallerLanguages(empty.path()),
            QStringList({QStringLiteral("English=vt_en.int")}));
}

} // namespace
