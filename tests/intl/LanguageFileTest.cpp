/*
 * Pins down how a language file is turned into text and keys: bytes are decoded into lines, a line
 * is split into name, property and value, and a value is judged translatable or not. The decoding
 * cases show that the charset is taken from the keys ahead of the first section, and that damaged
 * input still yields lines. The tests share no state, and most walk a table of cases with a trace
 * naming the one that failed.
 */
#include "intl/LanguageFile.h"

#include <gtest/gtest.h>

namespace
{

// The first equals sign ends the key, and the first dot before it ends the name. "a.b.c=x" gives
// name a, property b.c and value x; "cbEvery.1=a=b" keeps the second equals sign in the value.
TEST(LanguageFile, KeyLinesSplitAtTheFirstEqualsAndTheFirstDot)
{
  struct Case {
    const char *line;
    bool split;
    const char *name;
    const char *property;
    const char *value;
  };
  const Case cases[] = {
      {"btnOK.Caption=OK", true, "btnOK", "Caption", "OK"},
      {"Caption=Program Options", true, "Caption", "", "Program Options"},
      {"Caption =Title", true, "Caption ", "", "Title"}, // nothing is trimmed
      {"cbEvery.1=a=b", true, "cbEvery", "1", "a=b"},
      {"a.b.c=x", true, "a", "b.c", "x"},
      {"=empty name", true, "", "", "empty name"},
      {"no equals sign", false, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TLanguageKey key;
    ASSERT_EQ(SplitLanguageKey(QString::fromUtf8(c.line), key), c.split);
    // A line that cannot be split has no parts to compare.
    if (!c.split)
      continue;
    EXPECT_EQ(key.Name, QString::fromUtf8(c.name));
    EXPECT_EQ(key.Property, QString::fromUtf8(c.property));
    EXPECT_EQ(key.Value, QString::fromUtf8(c.value));
  }
}

// The range runs by character code from 65 to 122, which takes in the signs 91 to 96. So "1_"
// counts through its underscore, 95, while the signs and digits of "%1 / 2:" all lie below 65.
TEST(LanguageFile, TranslatableTextHoldsALetterBetweenUpperAAndLowerZ)
{
  EXPECT_TRUE(HasTranslatableText(QStringLiteral("OK")));
  EXPECT_TRUE(HasTranslatableText(QStringLiteral("1_"))); // the signs between Z and a count
  EXPECT_FALSE(HasTranslatableText(QStringLiteral("%1 / 2:")));
  EXPECT_FALSE(HasTranslatableText(QString()));
  EXPECT_FALSE(HasTranslatableText(QStringLiteral("Ёж"))); // only the ASCII range counts
}

TEST(LanguageFile, TextIsDecodedFromItsCharsetOrAsUtf8)
{
  struct Case {
    const char *name;
    QByteArray bytes;
    // Compared with the last decoded line, whatever its number.
    QString secondLine;
    bool problem;
  };
  const Case cases[] = {
      {"utf8", "[Intl File 4.0]\r\nLanguage=Russian\r\nFormat=UTF8\r\n\xd0\x9e\xd0\x9a\r\n",
       QStringLiteral("ОК"), false},
      {"cp1251", "[Intl File 4.0]\nLanguage=Russian\nCharset=204\n\xce\xca\n", QStringLiteral("ОК"),
       false},
      {"cp1250", "[Intl File 4.0]\rLanguage=Polski\rCharset=238\r\xb3\xf3\r", QStringLiteral("łó"),
       false},
      {"shift_jis", "[Intl File 4.0]\nLanguage=Japanese\nCharset=128\n\x82\xa0\n",
       QStringLiteral("あ"), false},
      {"default 1252", "[Intl File 4.0]\nLanguage=Deutsch\n\xfc\n", QStringLiteral("ü"), false},
      {"unknown charset", "[Intl File 4.0]\nLanguage=X\nCharset=99\n\xfc\n", QStringLiteral("ü"),
       true},
      // The line after the header names the language and is never the charset.
      {"charset on the name line", "[Intl File 4.0]\nCharset=204\n\xce\n", QStringLiteral("Î"),
       false},
      // A section ends the keys: a charset inside one does not change the decoding.
      {"charset in a section", "[Intl File 4.0]\nLanguage=X\n[dlg]\nCharset=204\n\xce\n",
       QStringLiteral("Î"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QString problem;
    const QStringList lines = DecodeLanguageFile(c.bytes, &problem);
    // Header, language line and text make three lines at least; the line end after the text must
    // not add an empty one, or last() would miss the text.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.last(), c.secondLine);
    // Charset 99 is reported as a problem and the text is still decoded, as Windows-1252.
    EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
  }
}

TEST(LanguageFile, BrokenFilesAreReadAsFarAsTheyGo)
{
  // Mixed line ends, a line of a megabyte, bytes that UTF-8 does not allow, no end of line.
  QByteArray bytes = "[Intl File 4.0]\r\nLanguage=X\nFormat=UTF8\r[Strings]\r\n";
  bytes += QByteArray(1024 * 1024, 'a');
  bytes += "\n\xff\xfe\nlast";
  const QStringList lines = DecodeLanguageFile(bytes);
  // The seven are the header, two keys, the section, the long line, the two invalid bytes and
  // "last". A CR LF pair counts as one break, a lone CR or LF as one each.
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines.at(3), QStringLiteral("[Strings]"));
  EXPECT_EQ(lines.at(4).size(), 1024 * 1024);
  EXPECT_EQ(lines.at(6), QStringLiteral("last"));
  EXPECT_TRUE(DecodeLanguageFile(QByteArray()).isEmpty());
}

// The code is what stands between "vt_" and ".int", in lower case and without the folder. A
// missing prefix or an empty code gives an empty string.
TEST(LanguageFile, LanguageCodeComesFromTheFileName)
{
  EXPECT_EQ(LanguageCodeOfFile(QStringLiteral("vt_de.int")), QStringLiteral("de"));
  EXPECT_EQ(LanguageCodeOfFile(QStringLiteral("/x/VT_RU.INT")), QStringLiteral("ru"));
  EXPECT_EQ(LanguageCodeOfFile(QStringLiteral("vt_.int")), QString());
  EXPECT_EQ(LanguageCodeOfFile(QStringLiteral("de.int")), QString());
  EXPECT_EQ(LanguageCodeOfFile(QString()), QString());
}

} // namespace
