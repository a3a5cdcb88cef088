/*
 * Checks the numbered table of message texts: its default rows, its form as one text, changes to
 * single rows, and the table shared by the whole process. Rows are found by position alone, so the
 * tests guard the count, the places and the absence of gaps. Reading outside the table gives an
 * empty string.
 */
#include "intl/MessageStrings.h"

#include <gtest/gtest.h>

namespace
{

TEST(MessageStringsTest, DefaultTableHasAllRowsInTheirFixedPlaces)
{
  TMessageStrings table;
  EXPECT_TRUE(table.isEmpty());
  EXPECT_EQ(table.row(0), QString());
  // The defaults fill rows 0 to 134, so row 135 is the first one past the end.
  table.fillFromDefaults();
  ASSERT_EQ(table.count(), TMessageStrings::kDefaultRowCount);
  // Rows that language files and other code depend on, spread over the whole table.
  EXPECT_EQ(table.row(3), QStringLiteral("Confirmation"));
  EXPECT_EQ(table.row(38), QStringLiteral("Ready"));
  EXPECT_EQ(table.row(52), QStringLiteral("%1Where the From line %2\\par"));
  EXPECT_EQ(table.row(98), QStringLiteral("To load:"));
  EXPECT_EQ(table.row(118), QStringLiteral("Custom ")) << "the trailing blank belongs to it";
  EXPECT_TRUE(table.row(131).contains(QStringLiteral("customizations.   Are you sure")));
  EXPECT_EQ(table.row(134), QStringLiteral("Select Destination Directory"));
  EXPECT_EQ(table.row(135), QString());
  EXPECT_EQ(table.row(-1), QString());
  for (int i = 0; i < table.count(); ++i) {
    // An empty or line-breaking row would shift every later row of a written language file.
    EXPECT_FALSE(table.row(i).trimmed().isEmpty()) << i;
    EXPECT_FALSE(table.row(i).contains(QLatin1Char('\n'))) << i;
  }
}

TEST(MessageStringsTest, WholeTextRoundTripsAndEndsWithoutALineBreak)
{
  TMessageStrings table;
  table.fillFromDefaults();
  const QString text = table.text();
  EXPECT_EQ(text, DefaultMessageText());
  EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
  // The breaks stand between rows only: 135 rows have 134 breaks, and one more at the end would
  // split off an empty piece.
  EXPECT_EQ(text.split(QStringLiteral("\r\n")).size(), TMessageStrings::kDefaultRowCount);
}

TEST(MessageStringsTest, PutReplacesOrAppendsButNeverLeavesAGap)
{
  TMessageStrings table;
  table.fillFromDefaults();
  EXPECT_TRUE(table.put(3, QStringLiteral("Bestätigung")));
  EXPECT_EQ(table.row(3), QStringLiteral("Bestätigung"));
  // Index 135 equals the count, so the row is appended and the count becomes 136. Index 140 would
  // leave 136 to 139 undefined and is refused without a change.
  EXPECT_TRUE(table.put(135, QStringLiteral("extra")));
  EXPECT_EQ(table.count(), 136);
  EXPECT_FALSE(table.put(140, QStringLiteral("gap")));
  EXPECT_FALSE(table.put(-1, QStringLiteral("negative")));
  EXPECT_EQ(table.count(), 136);
  // Filling again restores changed rows and also drops the appended one.
  table.fillFromDefaults();
  EXPECT_EQ(table.row(3), QStringLiteral("Confirmation"));
  EXPECT_EQ(table.count(), TMessageStrings::kDefaultRowCount);
}

TEST(MessageStringsTest, ProcessTableFillsOnFirstUseAndBreaksLines)
{
  // Emptying the shared table first makes the next read fill it, whatever ran earlier in this
  // process.
  MessageStrings().clear();
  EXPECT_EQ(MessageString(16), QStringLiteral("You have new mail"));
  EXPECT_EQ(MessageString(500), QString());
  const QString seven = MessageStringLines(7);
  EXPECT_TRUE(seven.startsWith(QStringLiteral("NO MESSAGE TEXT\n\nTo show the message text")));
  EXPECT_FALSE(seven.contains(QLatin1Char('|')));
  // Each "|" of the row becomes one line break, so two in a row give the blank line after the
  // heading.
  EXPECT_EQ(seven.count(QLatin1Char('\n')), 3);
}

} // namespace
