/*
 * Tables of raw header bytes and expected texts check the steps from a mail header to a QString:
 * encoded words, numeric character references, quoted-printable and base64, the search for a
 * charset name, and the charset decoder itself. A test that decodes headers runs its whole table
 * through one TCharsetDecoder, which keeps the last charset it knew from case to case. One test
 * relies on that memory, and the last one checks that unknown names leave it untouched.
 */
#include "message/HeaderDecoding.h"
#include "message/TCharsetDecoder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

struct DecodeCase {
  const char *header;
  const char *text; // UTF-8
};

TEST(DecodeHeaderLine, DecodesEncodedWords)
{
  // The language after the star in a charset name is ignored. A broken B word that is the whole
  // value would leave nothing, so there the raw value is returned; with text around it, only the
  // word goes and both blanks remain.
  const DecodeCase cases[] = {
      {"=?iso-8859-1?q?caf=E9?=", "café"},
      {"=?UTF-8?B?0J/RgNC40LLQtdGC?=", "Привет"},
      {"=?utf-8?Q?Hello_World?=", "Hello World"},
      {"Re: =?utf-8?Q?caf=C3=A9?= ok", "Re: café ok"},
      {"=?windows-1251?Q?=CF=F0=E8?=", "При"},
      {"=?koi8-r?B?8NLJ?=", "При"},
      {"=?utf-8*en?Q?lang_suffix?=", "lang suffix"},
      // A word that is never closed runs to the end of the value.
      {"=?utf-8?Q?open=20end", "open end"},
      // A B word of the wrong length contributes nothing; the text around it stays.
      {"Re: =?utf-8?B?abc?= x", "Re:  x"},
      {"=?utf-8?B?abc?=", "=?utf-8?B?abc?="},
      // Not an encoded word at all.
      {"50% =? off", "50% =? off"},
      {"plain text", "plain text"},
      // Encoded twice over.
      {"=?us-ascii?Q?=3D=3Futf-8=3FQ=3Finner=3F=3D?=", "inner"},
  };
  TCharsetDecoder decoder;
  for (const DecodeCase &c : cases)
    EXPECT_EQ(DecodeHeaderLine(c.header, decoder), QString::fromUtf8(c.text)) << c.header;
}

TEST(DecodeHeaderLine, JoinsAdjacentEncodedWordsWithoutTheirBlanks)
{
  // Blanks and line breaks go only when nothing else stands between two words, while an underscore
  // inside a word is a real blank and stays. The split é needs \xC3 and \xA9 joined before charset
  // decoding, although one word says utf-8 and the other UTF-8. Each shift_jis word ends in its
  // own padding, so base64 is undone word by word and only the resulting bytes can be joined.
  const DecodeCase cases[] = {
      {"=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},
      {"=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=", "ab"},
      {"=?utf-8?Q?a?=\r\n=?utf-8?Q?b?=", "ab"},
      {"=?utf-8?Q?a_?= =?utf-8?Q?b?=", "a b"},
      {"=?utf-8?Q?a?= x =?utf-8?Q?b?=", "a x b"},
      // A character split between two words comes out whole, in either encoding.
      {"=?utf-8?Q?caf=C3?= =?UTF-8?Q?=A9?=", "café"},
      {"=?utf-8?B?0J/R?= =?utf-8?B?gNC4?=", "При"},
      {"=?shift_jis?B?gq0=?= =?shift_jis?B?gq0=?=", "くく"},
      // Different charsets next to each other each decode on their own.
      {"=?iso-8859-1?Q?=E9?= =?koi8-r?Q?=F0?=", "éП"},
  };
  TCharsetDecoder decoder;
  for (const DecodeCase &c : cases)
    EXPECT_EQ(DecodeHeaderText(c.header, decoder), QString::fromUtf8(c.text)) << c.header;
}

TEST(DecodeHeaderLine, UnknownCharsetReadsAsTheLastKnownOne)
{
  TCharsetDecoder decoder;
  // This leaves koi8-r in the decoder, which the unknown name on the next line falls back to.
  EXPECT_EQ(DecodeHeaderLine("=?koi8-r?Q?=F0?=", decoder), QStringLiteral("П"));
  EXPECT_EQ(DecodeHeaderLine("=?x-no-such-charset?Q?=F0=D2?=", decoder), QStringLiteral("Пр"));
  EXPECT_EQ(decoder.WebName(), "koi8-r");
}

TEST(DecodeHeaderLine, ReadsCharacterReferenceLists)
{
  TCharsetDecoder decoder;
  EXPECT_EQ(DecodeHeaderLine("&#1055;&#1088;&#1080;", decoder), QStringLiteral("При"));
  // References inside an encoded word are read as well, once the word itself has been decoded.
  EXPECT_EQ(DecodeHeaderLine("=?koi8-r?Q?&#1055;&#1088;?=", decoder), QStringLiteral("Пр"));
  EXPECT_EQ(DecodeReferences("&#72;&#105;x&#9731;"), QStringLiteral("Hix☃"));
  // A reference without digits loses only its opening &#, and a number too large for a character
  // gives a blank.
  EXPECT_EQ(DecodeReferences("&#72;&#zz;x&#99999999999;"), QStringLiteral("Hzz;x "));
  EXPECT_FALSE(IsReferenceList("&#72;"));
  EXPECT_TRUE(IsReferenceList("&#105;&#73;"));
  EXPECT_FALSE(IsReferenceList("&#72;&#73;"));
  // IsReferenceList refuses a lone reference, and the header keeps it as written, though
  // DecodeReferences turns the same characters into H.
  EXPECT_EQ(DecodeHeaderLine("&#72;", decoder), QStringLiteral("&#72;"));
}

TEST(QDecode, DecodesEscapesAndBadEscapesGiveZero)
{
  EXPECT_EQ(QDecode("a=41=4a=4A"), "aAJJ");
  // A bad escape still uses up both characters after the equals sign and gives one zero byte. The
  // length is spelt out because a plain literal would end at that byte.
  EXPECT_EQ(QDecode("a=ZZb"), QByteArray("a\0b", 3));
  // An escape cut off by the end of the text stays as it is.
  EXPECT_EQ(QDecode("end=4"), "end=4");
  // An underscore becomes a blank only when the second argument asks for it.
  EXPECT_EQ(QDecode("a_b"), "a_b");
  EXPECT_EQ(QDecode("a_b", true), "a b");
}

TEST(Base64Decode, NeedsWholeQuads)
{
  EXPECT_EQ(Base64Decode("SGk="), "Hi");
  EXPECT_EQ(Base64Decode("SGVsbG8h"), "Hello!");
  // Three characters are not a whole quad, and the result is empty rather than the part that could
  // be read.
  EXPECT_TRUE(Base64Decode("SGk").isEmpty());
  EXPECT_TRUE(Base64Decode("").isEmpty());
}

TEST(Utf8Class, TellsAsciiValidAndInvalid)
{
  // Class 0 is plain ASCII, the empty text included, 1 is accepted UTF-8 and 2 is anything else.
  // Overlong forms such as \xC0\x80 and \xE0\x80\x80 fall in class 2, as do leads beyond U+10FFFF
  // such as \xF4\x90.
  const std::pair<QByteArray, int> cases[] = {
      {"plain ascii", 0},
      {"", 0},
      {"caf\xC3\xA9 \xE2\x82\xAC", 1},
      {"\xF0\x9F\x98\x80", 1},
      {"cut \xC3", 2},
      {"\xC0\x80", 2},
      {"\xE0\x80\x80", 2},
      {"\xED\xA0\x80", 1}, // the walk checks only the second byte of E1-EF leads
      {"\xF4\x90\x80\x80", 2},
      {"\xF5\x80\x80\x80", 2},
      {"caf\xE9", 2},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(Utf8Class(text), expected) << text.toHex().toStdString();
}

TEST(GetCharset, FindsTheFirstCharsetParameter)
{
  // The search is case-sensitive, so Charset= finds nothing. It does not stop at the end of the
  // headers, which is how the charset of a nested part is found.
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"Content-Type: text/plain; charset=\"koi8-r\"\r\n", "koi8-r"},
      {"Content-Type: text/plain; charset=utf-8; format=flowed\r\n", "utf-8"},
      {"Content-Type: text/plain;\r\n charset=iso-8859-2\r\n", "iso-8859-2"},
      {"Content-Type: text/plain; Charset=koi8-r\r\n", ""},
      {"Subject: x\r\n", ""},
      {"Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
       "Content-Type: text/plain; charset=windows-1251\r\n\r\ntext\r\n",
       "windows-1251"},
  };
  for (const auto &[text, charset] : cases)
    EXPECT_EQ(GetCharset(text), charset) << text.toStdString();
}

TEST(TCharsetDecoder, KnowsTheUsualMailCharsets)
{
  const std::pair<const char *, QByteArray> cases[] = {
      {"utf-8", "\xD0\x9F"},
      {"iso-8859-1", "\xE9"},
      {"ISO-8859-2", "\xB1"},
      {"iso-8859-5", "\xBF"},
      {"iso-8859-15", "\xA4"},
      {"windows-1250", "\xB9"},
      {"windows-1251", "\xCF"},
      {"cp1252", "\x80"},
      {"koi8-r", "\xF0"},
      {"koi8-u", "\xA4"},
      {"gb2312", "\xC4\xE3"},
      {"gbk", "\xC4\xE3"},
      {"gb18030", "\xC4\xE3"},
      {"big5", "\xA7\x41"},
      {"shift_jis", "\x82\xA0"},
      {"euc-jp", "\xA4\xA2"},
      {"iso-2022-jp", "\x1B$B$\"\x1B(B"},
      {"euc-kr", "\xB0\xA1"},
      {"ks_c_5601-1987", "\xB0\xA1"},
      // 7-bit text that is not read as itself.
      {"utf-7", "+AGE-"},
      {"koi8-r", "plain 7-bit"},
  };
  // Entry i belongs to row i of the table above, so a row added to one needs its partner at the
  // same place in the other; both have 21.
  const char *const expected[] = {"П",  "é",  "ą",  "П",  "€",  "ą",  "П",
                                  "€",  "П",  "є",  "你", "你", "你", "你",
                                  "あ", "あ", "あ", "가", "가", "a",  "plain 7-bit"};
  TCharsetDecoder decoder;
  int i = 0;
  for (const auto &[name, bytes] : cases) {
    EXPECT_TRUE(decoder.SetCharset(name)) << name;
    EXPECT_EQ(decoder.Decode(bytes), QString::fromUtf8(expected[i++])) << name;
  }
}

TEST(TCharsetDecoder, KeepsItsCharsetForUnknownNamesAndMarksBadBytes)
{
  TCharsetDecoder decoder("koi8-r");
  EXPECT_EQ(decoder.CodePage(), 20866);
  EXPECT_FALSE(decoder.SetCharset("x-unknown"));
  // A name with a conversion suffix is refused as a whole, not cut back to the utf-8 it starts
  // with.
  EXPECT_FALSE(decoder.SetCharset("utf-8//TRANSLIT"));
  EXPECT_FALSE(decoder.SetCharset(""));
  EXPECT_EQ(decoder.WebName(), "koi8-r");
  EXPECT_TRUE(decoder.SetCodePage(65001));
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  EXPECT_EQ(decoder.Decode("a\xFF"
                           "b"),
            QStringLiteral("a\uFFFDb"));
  EXPECT_TRUE(decoder.SetCharset("shift_jis"));
  // A lead byte with no second byte after it gives one replacement character instead of being
  // lost.
  EXPECT_EQ(decoder.Decode("a\x82"), QStringLiteral("a\uFFFD"));
}

} // namespace
