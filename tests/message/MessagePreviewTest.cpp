/*
 * Checks the text shown for a mail message, from single string helpers up to the framed preview
 * pane. The first tests hold fixed input and output pairs for the HTML remover and the folding of
 * line breaks. The fixture then builds a mail item, passes it through the pane or list decoding in
 * a given mode and compares the result with expected text put together from the same message
 * strings. The last tests run seeded random texts through two routes that must agree, so a change
 * to one route alone shows up as a mismatch.
 */
#include "message/MessagePreview.h"
#include "intl/MessageStrings.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"

#include "MimeFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

const QString kCrLf = QStringLiteral("\r\n");

struct HtmlCase {
  const char *html;
  const char *text;
};

TEST(HtmlToText, RemovesTagsScriptsAndEntities)
{
  // Some results are easy to take for mistakes: "<" before a digit is dropped alone, but "<"
  // before a blank opens a tag that, never closed, swallows the rest. Numeric entities are decoded
  // with a decimal number or a capital X, while a small x gives a blank, as does 1055; code 5
  // gives nothing at all.
  const HtmlCase cases[] = {
      {"one<br>two", "one two"},
      {"one<BR/>two", "one two"},
      {"w<b>or</b>d", "word"},
      {"<p>para</p><p>next</p>", " para next "},
      {"a<script>var x = 1 < 2;</script>b", "a b"},
      {"<style>p { color: red }</style>text", " text"},
      {"a <1 b", "a 1 b"},
      {"x < y", "x "},
      {"x <y> z", "x z"},
      {"x&amp;y", "x y"},
      {"&#65;&#X41;", "AA"},
      {"[&#x41;]", "[ ]"},
      {"[&#1055;]", "[ ]"},
      {"[&#5;]", "[]"},
      {"&#65 b", "A b"},
      {"a&unknown;b", "a&unknown;b"},
      {"AT&T", "AT&T"},
      {"&#233;t&#XE9;", "été"},
      {"a\r\nb", "a b"},
      {"pre-\r\nfix", "pre-fix"},
      {"a  \t b", "a b"},
      {"tail &", "tail &"},
      {"<!-- note -->x", " x"},
      {"<unclosed", ""},
      {"text <a href=\"cut", "text "},
      {"", ""},
  };
  for (const HtmlCase &c : cases)
    EXPECT_EQ(HtmlToText(QByteArray(c.html)), QByteArray(c.text)) << c.html;
}

TEST(HtmlToText, NeverGrowsTheText)
{
  // Every construct that writes more than one byte reads at least as many.
  for (const char *html : {"<p>", "<p>a", "&#233;", "&#XE9", "&amp; ", "&#65 ", "<b>&lt;</b>"}) {
    const QByteArray input(html);
    // The remover writes into the buffer it reads from, so output longer than its input would run
    // over text not yet read. "&#233;" reads six bytes and writes two.
    EXPECT_LE(HtmlToText(input).size(), input.size()) << html;
  }
}

TEST(RestoreLineMarkers, FoldsRunsOfBlankLines)
{
  EXPECT_EQ(RestoreLineMarkers("a #CRLF# #CRLF# b"), QByteArray("a \r\n \r\n b"));
  EXPECT_EQ(RestoreLineMarkers("a #CRLF# #CRLF# #CRLF# b"), QByteArray("a \r\n b"));
  // Five breaks need two folds: the first three become one, which with the remaining two makes
  // three again, and these become one.
  EXPECT_EQ(RestoreLineMarkers("a\r\n \r\n \r\n \r\n \r\nb"), QByteArray("a\r\nb"));
}

class PreviewTest : public testing::Test
{
protected:
  TMailItem Entry(const QByteArray &text, int lines = 25)
  {
    // Size is far larger than the test texts, so the pane reports loaded top lines until a test
    // sets TextLength equal to Size.
    TMailItem entry;
    entry.Text = text;
    entry.Lines = lines;
    entry.Size = 100000;
    return entry;
  }

  QString Pane(const TMailItem &entry, int mode)
  {
    // An empty optional means the pane is to stay as it is; the marker text makes that case
    // comparable. The 30 is the number that appears in the message for an item without lines.
    return PreviewPaneText(entry, mode, 30, decoder).value_or(QStringLiteral("<unchanged>"));
  }

  static QString Framed(const QString &body, int lines = 25)
  {
    return MessageString(msgLoadedTopLines).replace(QLatin1String("%1"), QString::number(lines)) +
           kCrLf + body + kCrLf + kCrLf + MessageString(msgEndOfText);
  }

  // GoogleTest builds a new fixture for each test, so decoder state can carry over between calls
  // within one test but not between tests.
  TCharsetDecoder decoder;
};

TEST_F(PreviewTest, PlainMessageInEveryMode)
{
  const QByteArray text = "Subject: hi\r\n\r\nHello\r\nWorld\r\n";
  const TMailItem entry = Entry(text);
  // The body keeps its leading line break here and each break has a blank on both sides; the list
  // form below has the same inner spacing but is trimmed at both ends.
  EXPECT_EQ(Pane(entry, decodeRemoveHtml),
            Framed(MessageString(msgTextWithoutHtml) + "\r\n\r\nHello \r\n World \r\n "));
  EXPECT_EQ(Pane(entry, decodeText), Framed("\r\nHello\r\nWorld\r\n"));
  EXPECT_EQ(Pane(entry, decodeRaw), QStringLiteral("Hello\r\nWorld\r\n"));
  EXPECT_EQ(Pane(entry, decodeWithHeaders), QString::fromLatin1(text));
  EXPECT_EQ(DecodeMessageText(entry, text, false, decodeRemoveHtml, decoder),
            QStringLiteral("Hello \r\n World"));
}

TEST_F(PreviewTest, OddBlankLinesLeaveOneAndEvenLeaveNone)
{
  // Two breaks between L1 and L2 are one blank line and stay. Three breaks, in the next text, are
  // two blank lines and fold into a single break, so each fold takes away two blank lines.
  const QString odd = DecodeMessageText(Entry({}), "\r\nL1\r\n\r\nL2\r\n", false, 0, decoder);
  const QString even = DecodeMessageText(Entry({}), "\r\nL1\r\n\r\n\r\nL2\r\n", false, 0, decoder);
  EXPECT_EQ(odd, QStringLiteral("L1 \r\n \r\n L2"));
  EXPECT_EQ(even, QStringLiteral("L1 \r\n L2"));
}

TEST_F(PreviewTest, FramingFollowsWhatWasLoaded)
{
  TMailItem entry = Entry("Subject: x\r\n\r\nbody\r\n", 40);
  EXPECT_TRUE(Pane(entry, decodeText)
                  .startsWith(MessageString(msgLoadedTopLines).replace("%1", "40") + kCrLf));
  entry.TextLength = entry.Size;
  EXPECT_TRUE(Pane(entry, decodeText).startsWith(MessageString(msgDownloadedCompletely) + kCrLf));
  EXPECT_TRUE(Pane(entry, decodeText).endsWith(kCrLf + kCrLf + MessageString(msgEndOfText)));
}

TEST_F(PreviewTest, NothingToShow)
{
  // The message string holds "|" where a line break belongs, so the expected text needs the same
  // replacement as the pane.
  QString noLines = MessageString(msgNoMessageText);
  noLines.replace(QLatin1Char('|'), kCrLf).replace(QLatin1String("%1"), QLatin1String("30"));
  // Zero Lines decides this case, even though the item has a body.
  EXPECT_EQ(Pane(Entry("Subject: x\r\n\r\nbody\r\n", 0), decodeRemoveHtml), noLines);
  const TMailItem headersOnly = Entry("Subject: x\r\n\r\n\r\n\r\n");
  for (int mode : {0, 1, 2})
    EXPECT_EQ(Pane(headersOnly, mode), MessageString(msgCannotDecode)) << mode;
  EXPECT_EQ(Pane(headersOnly, decodeWithHeaders), QStringLiteral("Subject: x\r\n\r\n\r\n\r\n"));
  TMailItem line = Entry("x");
  // An item with this mark gives no new pane text, whatever its Text holds.
  line.Mark = markViewedLine;
  EXPECT_EQ(Pane(line, 0), QStringLiteral("<unchanged>"));
}

TEST_F(PreviewTest, QuotedPrintableUtf8IsDecodedOnlyInTheDecodingModes)
{
  // The soft line break falls between the two bytes of "è", so the lines must be joined before the
  // charset is decoded.
  const TMailItem entry = Entry("Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                "caf=C3=A9 cr=C3=\r\n=A8me\r\n");
  EXPECT_TRUE(Pane(entry, decodeRemoveHtml).contains(QStringLiteral("café crème")));
  EXPECT_TRUE(Pane(entry, decodeText).contains(QStringLiteral("café crème")));
  EXPECT_EQ(Pane(entry, decodeRaw), QStringLiteral("caf=C3=A9 cr=C3=\r\n=A8me\r\n"));
}

TEST_F(PreviewTest, MultipartTakesTextPartsAndSkipsAttachments)
{
  const QByteArray text = kNestedWithAttachment;
  const QString preview = DecodeMessageText(Entry(text), text, false, 0, decoder);
  EXPECT_EQ(preview, QStringLiteral("Привет HTML part"));
  EXPECT_FALSE(DecodeMessageText(Entry(text), text, false, 1, decoder).contains("SECRET"));
}

TEST_F(PreviewTest, TruncatedMultipartShowsWhatArrived)
{
  // No closing boundary arrives, so the open part runs to the end of the text, and its last line
  // break is trimmed.
  const QByteArray text = "Content-Type: multipart/alternative; boundary=b\r\n\r\n"
                          "--b\r\n"
                          "Content-Type: text/plain; charset=iso-8859-1\r\n"
                          "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                          "Line one caf=E9\r\n"
                          "Line two, cut after this\r\n";
  EXPECT_EQ(DecodeMessageText(Entry(text), text, false, 1, decoder),
            QStringLiteral("Line one café\r\nLine two, cut after this"));
}

} // namespace

namespace
{

// Texts made of the pieces the line folds are made of, and a few others, in random order.
QByteArray RandomPieces(std::mt19937 &random, const std::vector<QByteArray> &pieces, int count)
{
  QByteArray text;
  // The list of pieces must not be empty, or size() - 1 would wrap around to a huge index.
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < count; ++i)
    text += pieces[pick(random)];
  return text;
}

// What the folding means: the markers replaced, then three line breaks by one as long as any
// are left.
QByteArray RestoredByRepeatedReplacing(QByteArray text)
{
  text.replace("#CRLF#", "\r\n");
  // One replace pass can bring breaks together into a new run of three, hence the loop. It ends
  // because every replacement turns eight bytes into two.
  while (text.contains("\r\n \r\n \r\n"))
    text.replace("\r\n \r\n \r\n", "\r\n");
  return text;
}

TEST(RestoreLineMarkers, OnePassGivesWhatRepeatedReplacingGives)
{
  // The fixed seed makes a failure repeatable with the same standard library; the distribution's
  // results may differ between libraries.
  std::mt19937 random(7);
  // Parts of the marker are pieces too, so "#", "CRLF" and "#" in a row form a whole marker, and
  // broken ones occur as well.
  const std::vector<QByteArray> pieces = {"#CRLF#", "\r\n", " ",           "\r",        "\n", "#",
                                          "CRLF",   "a",    " #CRLF#\r\n", "\r\n \r\n", "#CR"};
  for (int round = 0; round < 20000; ++round) {
    const QByteArray text = RandomPieces(random, pieces, 1 + round % 24);
    ASSERT_EQ(RestoreLineMarkers(text), RestoredByRepeatedReplacing(text))
        << text.toPercentEncoding().toStdString();
  }
}

// The list preview must be the text that decoding the message for the list and trimming it
// gives, with line breaks as blanks.
TEST_F(PreviewTest, ListPreviewIsTheTrimmedListTextOnOneLine)
{
  std::mt19937 random(11);
  // Among the pieces are bytes that are not valid UTF-8 by themselves, and "=C3=A9", which is an
  // encoded character only under the quoted-printable head.
  const std::vector<QByteArray> bodyPieces = {"word ",        "<p>",         "</p>",
                                              "<b>x</b>",     "&nbsp;",      "&amp;",
                                              "&#233;",       "\r\n",        "\r\n\r\n",
                                              "\n",           "\r",          " ",
                                              "\t",           "\xC2\xA0",    "\xE3\x80\x80",
                                              "\xEF\xBB\xBF", "caf\xC3\xA9", "\xC3",
                                              "\xFF",         "#CRLF#",      "<script>s</script>",
                                              "=C3=A9",       "&",           "-\r\n"};
  const std::vector<QByteArray> heads = {
      "Subject: s\r\n\r\n", "Content-Type: text/html; charset=utf-8\r\n\r\n",
      "Content-Type: text/plain; charset=iso-8859-1\r\n\r\n",
      "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: "
      "quoted-printable\r\n\r\n",
      "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; "
      "charset=utf-8\r\n\r\n"};
  std::uniform_int_distribution<size_t> head(0, heads.size() - 1);
  for (int round = 0; round < 4000; ++round) {
    QByteArray text = heads[head(random)] + RandomPieces(random, bodyPieces, 1 + round % 30);
    // The fixture replaces the text after the random numbers are drawn, so the later rounds keep
    // their sequence.
    if (round % 7 == 0)
      text = kNestedWithAttachment;
    for (int mode : {decodeRemoveHtml, decodeText, decodeRaw, decodeWithHeaders}) {
      // Separate decoders keep anything one route leaves behind from affecting the other.
      TCharsetDecoder first;
      TCharsetDecoder second;
      QString expected = DecodeMessageText(Entry(text), text, false, mode, first);
      // CR and LF each become a blank, so " \r\n " turns into four blanks, and the list preview
      // must not merge them.
      expected.replace(QLatin1Char('\r'), QLatin1Char(' '))
          .replace(QLatin1Char('\n'), QLatin1Char(' '));
      ASSERT_EQ(ListPreviewText(text, mode, second), expected)
          << mode << " " << text.toPercentEncoding().toStdString();
    }
  }
}

} // namespace
