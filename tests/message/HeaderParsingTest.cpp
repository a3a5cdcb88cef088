/*
 * These tests cover the parts that read a message's header block: the byte search, finding a
 * header and joining its folded lines, pulling out addresses, and turning zones and dates into
 * local day counts. FindHeader reports its position through an index that counts lines, so one
 * call can carry on where the last one stopped. The date tests fix the local zone offset at one
 * hour and put the old one back afterwards.
 */
#include "message/HeaderParsing.h"
#include "message/FindBytes.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace
{

// Counted from 0, the lines are two Received headers, the subject on 2 to 4, From on 5, the blank
// line on 6 and a body line on 7. The indexes expected below are these numbers, so inserting a
// line here shifts them.
const QByteArray kHeaders = "Received: from a by b; Tue, 3 Feb 2009 10:00:00 +0200\r\n"
                            "Received: from c by d; Wed, 4 Feb 2009 11:00:00 +0000\r\n"
                            "Subject: first part\r\n"
                            "\tsecond part  \r\n"
                            " third\r\n"
                            "From: Ann <ann@example.com>\r\n"
                            "\r\n"
                            "to: body line that looks like a header\r\n";

// The fast search answers what Qt's indexOf answers, from every start, for the needles the
// parsers use and the awkward ones: first byte repeated, needle at either end, overlapping
// matches, needle longer than the text.
TEST(FindBytes, AnswersAsIndexOfFromEveryStart)
{
  const QByteArray texts[] = {"",
                              "\r",
                              "\r\n",
                              "a\r\r\nb\r\n\r\n",
                              "\r\n\r\r\n\r\n",
                              "=?=?utf-8?q?x?==?",
                              "aaaab",
                              "charset=utf-8; charset=",
                              "\n\n\n"};
  const QByteArrayView needles[] = {"\r\n", "\r\n\r\n", "=?", "?=", "aab", "charset=", "\n\n", "x"};
  // The starts run from -2, which indexOf counts back from the end, to one past the end of the
  // text.
  for (const QByteArray &text : texts)
    for (const QByteArrayView needle : needles)
      for (qsizetype from = -2; from <= text.size() + 1; ++from)
        EXPECT_EQ(FindBytes(text, needle, from), QByteArrayView(text).indexOf(needle, from))
            << text.toStdString() << " / " << needle.toByteArray().toStdString() << " from "
            << from;
}

TEST(FindHeader, JoinsFoldedLinesAndMovesIndexPastThem)
{
  int index = 0;
  // Folded lines lose the blanks at both ends but keep their line breaks, while the first keeps
  // the blank after its colon. Names match in any case.
  EXPECT_EQ(FindHeader(kHeaders, "subject:", index), " first part\r\nsecond part\r\nthird");
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindHeader(kHeaders, "FROM:", index), " Ann <ann@example.com>");
  EXPECT_EQ(index, 6);
}

TEST(FindHeader, RepeatedHeadersComeTopFirstAndIndexAlwaysMoves)
{
  int index = 0;
  EXPECT_TRUE(FindHeader(kHeaders, "received:", index).endsWith("10:00:00 +0200"));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(FindHeader(kHeaders, "received:", index).endsWith("11:00:00 +0000"));
  // Starting below both Received headers shows that the search does not wrap round to the top.
  index = 3;
  EXPECT_TRUE(FindHeader(kHeaders, "received:", index).isEmpty());
  EXPECT_EQ(index, 4); // nothing found still moves on by one
  index = 99;
  EXPECT_TRUE(FindHeader(kHeaders, "from:", index).isEmpty());
  EXPECT_EQ(index, 99); // past the end: unchanged
  // A negative index searches from the first line.
  index = -5;
  EXPECT_FALSE(FindHeader(kHeaders, "from:", index).isEmpty());
}

TEST(FindHeader, SearchesBodyLinesAndAnyLineBreak)
{
  // The blank line does not end the search, so a body line can answer for a header that is absent.
  EXPECT_EQ(FindHeader(kHeaders, "to:"), " body line that looks like a header");
  EXPECT_EQ(FindHeader("A: 1\rB: 2\nC: 3", "b:"), " 2");
  EXPECT_TRUE(FindHeader(QByteArray(), "b:").isEmpty());
}

struct AddressCase {
  const char *text;
  const char *address;
};

TEST(ExtractAddress, TakesTheRunAroundTheLastAtSign)
{
  const AddressCase cases[] = {
      {"Ann Lee <ann.lee@example.com>", "ann.lee@example.com"},
      {"bob_x-y@mail.example.org", "bob_x-y@mail.example.org"},
      {"\"Lee, Ann\" <ann@a.b>, c@d.e", "c@d.e"},
      {"Ann <ann+news@example.com>", "news@example.com"},
      {"no address here", ""},
      {"trailing@", ""},
      {"<@example.com>", ""},
      {"name <ann@>", ""},
  };
  for (const AddressCase &c : cases)
    EXPECT_EQ(ExtractAddress(QString::fromUtf8(c.text)), QString::fromUtf8(c.address)) << c.text;
}

TEST(ExtractAllAddresses, ListsAddressesLastFirst)
{
  // Each address is followed by a line break, the last one included, so a text without addresses
  // gives an empty result and not a lone break.
  EXPECT_EQ(ExtractAllAddresses(QStringLiteral("Ann <a@x.org>, \"B, C\" <b@y.org>")),
            QStringLiteral("b@y.org\r\na@x.org\r\n"));
  EXPECT_EQ(ExtractAllAddresses(QStringLiteral("a@x.org")), QStringLiteral("a@x.org\r\n"));
  EXPECT_EQ(ExtractAllAddresses(QStringLiteral("undisclosed-recipients:;")), QString());
}

TEST(ZoneOffset, ReadsNamesAndNumericOffsets)
{
  // The last two digits are minutes, so +0545 is 5 + 45/60 = 5.75 hours. Anything after the
  // digits, such as a comment, makes the zone unreadable, and that counts as 0 just like GMT.
  const std::pair<const char *, double> cases[] = {
      {"", 0},     {"gmt", 0},    {" UT ", 0},     {"Z", 0},        {"M", -12},
      {"PST", -8}, {"MST", -7},   {"PDT", -7},     {"CST", -6},     {"MDT", -6},
      {"EST", -5}, {"CDT", -5},   {"EDT", -4},     {"A", -1},       {"N", 1},
      {"Y", 12},   {"+0200", 2},  {"-0530", -5.5}, {"+0545", 5.75}, {"+0200 (CEST)", 0},
      {"junk", 0}, {"+02:00", 0},
  };
  for (const auto &[zone, hours] : cases)
    EXPECT_DOUBLE_EQ(ZoneOffset(QString::fromLatin1(zone)), hours) << zone;
}

// The offset is saved when the fixture is constructed, before SetUp sets the local zone to one
// hour, so TearDown can restore it.
class ParseMessageDateTest : public testing::Test
{
protected:
  void SetUp() override { SetLocalZoneOffset(1); }
  void TearDown() override { SetLocalZoneOffset(m_saved); }

  static QString Local(double days) { return DaysToDateTime(days).toString(Qt::ISODate); }

private:
  double m_saved = LocalZoneOffset();
};

TEST_F(ParseMessageDateTest, ConvertsToLocalTimeByTheZone)
{
  // The zone is subtracted and the local hour added: 23:30 at -0100 is 00:30 UTC the next day,
  // hence 01:30 on 4 February. A leap second of 60 is read as 59.
  const std::pair<const char *, const char *> cases[] = {
      {"Tue, 3 Feb 2009 10:00:00 +0200", "2009-02-03T09:00:00"},
      {"3 Feb 2009 10:00:00 +0200", "2009-02-03T09:00:00"},
      {"Tue, 03 Feb 2009 10:00:00 +0200", "2009-02-03T09:00:00"},
      {"Tue, 3 Feb 2009 10:00:00 +0200 (CEST)", "2009-02-03T11:00:00"},
      {"Tue, 3 Feb 2009 10:00:00 GMT", "2009-02-03T11:00:00"},
      {"Tue, 3 feb 2009 23:30:00 -0100", "2009-02-04T01:30:00"},
      {"Mon, 31 Dec 1999 23:59:60 +0100", "1999-12-31T23:59:59"},
      // A comma in the comment is no day name's: with or without one the date is read, and
      // the comment makes the zone count as 0 either way.
      {"12 Jan 2025 08:41:41 +0200 (Mon, CET)", "2025-01-12T09:41:41"},
      {"Sun, 12 Jan 2025 08:41:41 +0200 (Mon, CET)", "2025-01-12T09:41:41"},
      {"3 Feb 2009 10:00:00 GMT (a, b, c)", "2009-02-03T11:00:00"},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(Local(ParseMessageDate(QString::fromLatin1(text))), QLatin1String(expected)) << text;
}

TEST_F(ParseMessageDateTest, UnreadableDatesGiveZero)
{
  // The result is exactly 0.0, with no local offset added to it, so it can be told from a date
  // that was read. A date without a time counts as unreadable.
  for (const char *text :
       {"", "yesterday", "Tue, 31 Feb 2009 10:00:00 +0000", "Tue, 3 Foo 2009 10:00:00",
        "Tue, 3 Feb 2009", "Tue, 3 Feb 2009 25:00:00", "(Mon, CET) 12 Jan 2025 08:41:41"})
    EXPECT_EQ(ParseMessageDate(QString::fromLatin1(text)), 0.0) << text;
}

} // namespace
