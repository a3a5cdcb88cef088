/*
 * Runs multipart messages through two readers of the body text, the walker and the full parser,
 * and demands that they agree. No expected text is written down: the parser's answer is the
 * reference for every shape. The parameterised test takes shapes the walker must read by itself,
 * while the second test takes shapes it must decline by returning no value. Both tests also call
 * MimeBodyText, which has to give the parser's result whichever way the walker decided.
 */
#include "message/MimeWalker.h"
#include "message/MimeText.h"
#include "message/ParsedMime.h"

#include "MimeFixtures.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// The name also becomes part of the test's name, so two cases must still differ after everything
// but letters and digits has turned into an underscore.
struct WalkCase {
  const char *name;
  QByteArray text;
};

// Ends with the blank line that closes the header block, so a case appends its preface or first
// boundary line directly. It has to stay above kWalkCases: both are built at startup in the order
// of definition, and the cases would otherwise read it before it is constructed.
const QByteArray kAlternativeHead = "From: a@example.org\r\n"
                                    "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n";

// Multipart shapes our reader must read exactly as the full parser does.
const WalkCase kWalkCases[] = {
    {"nested with an attachment", kNestedWithAttachment},
    {"truncated in the middle of a part", "Content-Type: multipart/alternative; boundary=b\r\n\r\n"
                                          "--b\r\n"
                                          "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                          "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                          "Line one caf=E9\r\n"
                                          "Line two, cut after this\r\n"},
    {"no closing boundary",
     kAlternativeHead + "--b1\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--b1\r\n\r\nsecond\r\n"},
    {"inner multipart ended by the outer boundary",
     "Content-Type: multipart/mixed; boundary=out\r\n\r\npreface\r\n--out\r\n"
     "Content-Type: multipart/related; boundary=in\r\n\r\n--in\r\n\r\ninner text\r\n"
     "--out\r\nContent-Type: text/plain\r\n\r\nlast\r\n--out--\r\nepilogue\r\n"},
    {"base64 cut mid-quantum",
     kAlternativeHead + "--b1\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n"
                        "\r\nSGVsbG8gV29ybGQh\r\nSGVsbG8gV29y"},
    {"base64 cut after one character of a quantum",
     kAlternativeHead + "--b1\r\nContent-Transfer-Encoding: BASE64\r\n\r\nSGVsbG8g\r\nV"},
    {"base64 with padding", kAlternativeHead +
                                "--b1\r\nContent-Transfer-Encoding: base64\r\n\r\nSGk=\r\n--b1\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\nSA==\r\n--b1--\r\n"},
    {"attachment named by filename only",
     kAlternativeHead + "--b1\r\n\r\nshown\r\n--b1\r\nContent-Type: text/plain\r\n"
                        "Content-Disposition: inline; filename=a.txt\r\n\r\nhidden\r\n--b1--\r\n"},
    {"attachment named by its type's name only",
     kAlternativeHead + "--b1\r\nContent-Type: text/plain;\r\n name=\"a b.txt\"\r\n\r\nhidden\r\n"
                        "--b1\r\nContent-Disposition: inline\r\n\r\nshown\r\n--b1--\r\n"},
    {"charset in quotes and folded parameters",
     "Content-Type: multipart/mixed;\r\n\tboundary=\"=_x y\"\r\n\r\n--=_x y\r\n"
     "Content-Type: text/plain;\r\n charset=\"utf-8\"\r\n"
     "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9 =\r\nsoft\r\n--=_x y--\r\n"},
    {"non-text parts and boundary look-alikes",
     kAlternativeHead + "--b1\r\nContent-Type: image/png\r\n\r\nPNG\r\n--b1x\r\n--b1\r\n"
                        "Content-Type: TEXT/Plain\r\n\r\n--b1x\r\ntext -- b1\r\n\r\n"
                        "--b1-- \r\n"},
    {"boundary lines with trailing blanks and empty parts",
     kAlternativeHead + "--b1 \t\r\n\r\n--b1\r\nContent-Type: text/html\r\n\r\n\r\n--b1\r\n\r\n"
                        "<b>x</b>\r\n\r\n--b1--"},
    {"no part at all", kAlternativeHead + "only a preface, cut\r\n"},
    {"cut after a part's boundary line", kAlternativeHead + "--b1\r\n\r\nfirst\r\n--b1\r\n"},
    {"cut inside the first part's header block",
     kAlternativeHead + "--b1\r\nContent-Type: text/plain\r\n"},
    {"cut inside a later part's folded header block",
     kAlternativeHead + "--b1\r\n\r\nfirst\r\nsecond\r\n--b1\r\nX-Note: a\r\n"
                        "Content-Type: text/plain;\r\n charset=utf-8\r\n"},
    {"cut inside an attachment's header block",
     kAlternativeHead + "--b1\r\n\r\nfirst\r\n--b1\r\n"
                        "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n"},
    {"bench newsletter shape",
     kAlternativeHead + "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain text\r\n"
                        "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Newsletter "
                        "<b>item</b> &amp; more</p>\r\n<p>cut"},
};

// Needs no state of its own; it only carries the WalkCase parameter.
class WalkerMatchesParser : public testing::TestWithParam<WalkCase>
{
};

TEST_P(WalkerMatchesParser, SameTextParts)
{
  const QByteArray &text = GetParam().text;
  // Calling the walker directly shows whether it handled the shape itself, which the result of
  // MimeBodyText alone could not tell.
  const std::optional<QByteArray> walked = WalkMultipartText(text);
  const std::optional<QByteArray> parsed = ParsedMimeBodyText(text);
  // Fatal checks, because both optionals are dereferenced below. A message without any text still
  // needs a value here: the case with only a preface must not come back as a refusal.
  ASSERT_TRUE(walked.has_value());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*walked, *parsed);
  EXPECT_EQ(MimeBodyText(text), parsed);
}

// A case appears under its own name, for example
// Shapes/WalkerMatchesParser.SameTextParts/no_closing_boundary.
INSTANTIATE_TEST_SUITE_P(Shapes, WalkerMatchesParser, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<WalkCase> &param) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "non-text parts" becomes "non_text_parts". The cast is needed because
                           // isalnum is undefined for negative char values.
                           for (const char *c = param.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// Shapes the reader leaves to the full parser, which then has the final word.
TEST(MimeWalker, LeavesUnusualShapesToTheParser)
{
  // Each entry has one feature that makes the walker decline, such as a repeated Content-Type or a
  // missing boundary parameter. Where a header block is cut matters: after a complete line it
  // belongs to kWalkCases, but in the middle of a line, as in "text/pl", it belongs here.
  const QByteArray cases[] = {
      "Subject: single part\r\n\r\ntext\r\n",
      "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nx\r\n--d--\r\n",
      kAlternativeHead + "--b1\r\nContent-Type: message/rfc822\r\n\r\nSubject: x\r\n\r\ny\r\n",
      kAlternativeHead + "--b1\r\nContent-Type: text/plain; name*=utf-8''a.txt\r\n\r\nx\r\n",
      kAlternativeHead + "--b1\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\nx\r\n",
      kAlternativeHead + "--b1\r\nContent-Type: text/plain\r\nContent-Type: text/html\r\n\r\nx\r\n",
      kAlternativeHead + "--b1\r\nContent-Type: text/pl",
      kAlternativeHead + "--b1\r\n\r\nfirst\r\n--b1\r\nnot a header line\r\n",
      "Content-Type: multipart/mixed\r\n\r\n--b1\r\n\r\nx\r\n",
  };
  for (const QByteArray &text : cases) {
    // These cases have no names, so the message itself is printed to tell which one failed.
    EXPECT_FALSE(WalkMultipartText(text).has_value()) << text.constData();
    // The optionals are compared whole, so if the parser finds no text either, MimeBodyText must
    // also return no value.
    EXPECT_EQ(MimeBodyText(text), ParsedMimeBodyText(text)) << text.constData();
  }
}

} // namespace
