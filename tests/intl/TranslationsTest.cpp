/*
 * Compares the German and Russian language files in the source tree with the English one.
 * ParseLanguage reads each file into keys and rows, and Markers reduces a text to the parts a
 * translation must not change. Every English key must exist in the translation with a non-empty
 * value, and keys and rows must carry the same markers. Keys found only in a translation are not
 * reported.
 */
#include "intl/LanguageFile.h"
#include "intl/MessageStrings.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace
{

// A language file as its sections' keys in order, and its [Strings] rows.
struct TParsedLanguage {
  QStringList Keys; // "section/key"
  // A key that occurs twice keeps its last value here, while Keys lists it both times.
  QHash<QString, QString> Values;
  QStringList Rows;
};

// Reads a file, named relative to the source folder, line by line while remembering the current
// section. A failed read is recorded as a test failure, since ASSERT cannot be used in a function
// that returns a value.
TParsedLanguage ParseLanguage(const QString &fileName)
{
  TParsedLanguage parsed;
  QStringList lines;
  EXPECT_TRUE(ReadLanguageFile(QDir(TestEnvironment::sourceFolder()).filePath(fileName), lines))
      << fileName.toStdString();
  QString section;
  bool skipNext = false;
  for (const QString &line : std::as_const(lines)) {
    // Drops the line after the header, which names the language, and resets the flag in the same
    // step.
    if (std::exchange(skipNext, false))
      continue;
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')) ||
        line.startsWith(QLatin1Char(';')))
      continue;
    // Must come before the general test for "[", which would otherwise take the header for a
    // section.
    if (line.startsWith(QStringLiteral("[Intl File"))) {
      skipNext = true;
      continue;
    }
    if (line.startsWith(QLatin1Char('['))) {
      // For "[dlg]" the bracket is at 4, so three characters from position 1 give "dlg".
      section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
      continue;
    }
    if (section == QStringLiteral("Strings")) {
      // Rows are kept whole, equals signs included; their position in the list is the row number.
      parsed.Rows.append(line);
      continue;
    }
    if (section.isEmpty())
      continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
      continue;
    const QString key = section + QLatin1Char('/') + line.left(equals);
    parsed.Keys.append(key);
    parsed.Values.insert(key, line.mid(equals + 1));
  }
  return parsed;
}

// What a translation must carry over unchanged: placeholders, line-break marks, RTF words.
QStringList Markers(const QString &text)
{
  static const QRegularExpression marker(
      QStringLiteral(R"(%[123s]|\|\||\\par\b|</?(a|b|i|br|p)\b[^>]*>)"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  // Tags are taken with their attributes, so a changed link target counts as a difference.
  for (auto it = marker.globalMatch(text); it.hasNext();)
    found.append(it.next().captured().toLower());
  // Word order may differ between languages: "%2 of %1" and "%1 of %2" both give %1, %2. A marker
  // that is lost or doubled still shows.
  found.sort();
  return found;
}

TEST(Translations, EveryEnglishTextHasATranslationThatKeepsItsMarkers)
{
  const TParsedLanguage english = ParseLanguage(QStringLiteral("lang/vt_en.int"));
  // Without a lower limit, an English file that parsed to nothing would let the loops below pass
  // without checking anything.
  ASSERT_GT(english.Keys.size(), 300);
  ASSERT_EQ(english.Rows.size(), TMessageStrings::kDefaultRowCount);
  for (const char *file : {"lang/vt_de.int", "lang/vt_ru.int"}) {
    SCOPED_TRACE(file);
    const TParsedLanguage translated = ParseLanguage(QLatin1String(file));
    const QSet<QString> keys(translated.Keys.cbegin(), translated.Keys.cend());
    for (const QString &key : english.Keys) {
      SCOPED_TRACE(key.toStdString());
      ASSERT_TRUE(keys.contains(key));
      const QString value = translated.Values.value(key);
      EXPECT_FALSE(value.trimmed().isEmpty());
      EXPECT_EQ(Markers(value), Markers(english.Values.value(key)));
    }
    // Fatal, because the rows of both files are read by the same index below.
    ASSERT_EQ(translated.Rows.size(), english.Rows.size());
    for (int row = 0; row < english.Rows.size(); ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(Markers(translated.Rows.at(row)), Markers(english.Rows.at(row)));
      // "|" breaks lines in a row: a translation keeps the paragraphs.
      EXPECT_EQ(translated.Rows.at(row).count(QLatin1Char('|')),
                english.Rows.at(row).count(QLatin1Char('|')));
    }
  }
}

} // namespace
