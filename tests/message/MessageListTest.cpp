#include "message/MessageCompare.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include "QtPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class MessageListTest : public testing::Test
{
protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  TMailItem *Add(const char *subject, int kind = kindUndecided, int mark = markNone,
                 double time = 0)
  {
    auto entry = std::make_unique<TMailItem>();
    entry->Subject = QString::fromUtf8(subject);
    entry->SetColumnText(TMailItem::colSubject, entry->Subject);
    entry->Kind = kind;
    entry->Mark = mark;
    entry->Time = time;
    m_owned.push_back(std::move(entry));
    lists.AddMessage(m_owned.back().get(), false);
    return m_owned.back().get();
  }

  TMailItem *AddInMailbox(const char *mailbox, int msgNum)
  {
    TMailItem *entry = Add("");
    entry->MsgNum = msgNum;
    entry->SetColumnText(TMailItem::colMailbox,
                         QString::fromUtf8(mailbox) + QLatin1String(" / ") + QString::number(msgNum));
    return entry;
  }

  QStringList ShownSubjects() const
  {
    QStringList subjects;
    for (const TMailItem *entry : lists.ShownMessages)
      subjects.append(entry->IsViewedLine() ? QStringLiteral("<viewed>") : entry->Subject);
    return subjects;
  }

  QStringList SortedBy(int column)
  {
    lists.ColumnClicked = column;
    lists.RebuildShownList();
    return ShownSubjects();
  }

  TMessageLists lists;
  std::vector<std::unique_ptr<TMailItem>> m_owned;
};

TEST_F(MessageListTest, KindSortBreaksTiesByMarkSubjectAndTime)
{
  Add("bad", kindBad);
  Add("b", kindUndecided, markNone, 100);
  Add("B", kindUndecided, markNone, 300); // same subject under the collation: newer first
  Add("a", kindUndecided, markNone, 50);
  Add("zeta marked", kindUndecided, markDelete);
  Add("good", kindGood);
  const QStringList ascending = SortedBy(1);
  EXPECT_EQ(ascending, (QStringList{"good", "zeta marked", "a", "B", "b", "bad"}))
      << ascending.join(u'|').toStdString();
  // Descending reverses every tie-break with the main order.
  QStringList reversed = ascending;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(SortedBy(-1), reversed);
}

TEST_F(MessageListTest, ViewedLineStaysOnTopWhateverTheOrder)
{
  Add("b", kindBad);
  Add("a", kindGood);
  lists.AddViewedLine(nullptr, QStringLiteral("Work"), 3);
  for (int column : {0, 1, -1, 2, -3, 6, -6, 7, -9, 10, -12}) {
    ASSERT_EQ(SortedBy(column).first(), QStringLiteral("<viewed>")) << column;
  }
  const TMailItem *line = lists.ShownMessages.Items(0);
  EXPECT_EQ(line->HiddenCount, 3);
  EXPECT_TRUE(line->Caption.contains(QLatin1String("3")));
  EXPECT_TRUE(line->Caption.contains(QLatin1String("Work")));
}

TEST_F(MessageListTest, MailboxColumnSortsNamesByByteAndNumbersNumerically)
{
  AddInMailbox("work", 9)->Subject = QStringLiteral("work 9");
  AddInMailbox("Work", 10)->Subject = QStringLiteral("Work 10");
  AddInMailbox("Work", 9)->Subject = QStringLiteral("Work 9");
  AddInMailbox("work", 10)->Subject = QStringLiteral("work 10");
  EXPECT_EQ(SortedBy(7), (QStringList{"Work 9", "Work 10", "work 9", "work 10"}));
}

TEST_F(MessageListTest, NumericAndTextColumnsAndOutOfRangeColumns)
{
  TMailItem *small = Add("small");
  small->Size = 20;
  small->From = QStringLiteral("zed");
  small->SetColumnText(TMailItem::colFrom, small->From);
  TMailItem *large = Add("large");
  large->Size = 1000;
  large->From = QStringLiteral("Émile");
  large->SetColumnText(TMailItem::colFrom, large->From);
  EXPECT_EQ(SortedBy(2), (QStringList{"small", "large"}));
  EXPECT_EQ(SortedBy(-2), (QStringList{"large", "small"}));
  EXPECT_EQ(SortedBy(4), (QStringList{"large", "small"})); // collation, not code order
  EXPECT_EQ(CompareMessages(small, large, 10), 0);
  EXPECT_EQ(CompareMessages(small, large, -2), 1);
  EXPECT_EQ(CompareMessages(small, small, 4), 0);
}

TEST_F(MessageListTest, FilterMatchesFromOrSubjectInAnyCase)
{
  lists.FilterText = QStringLiteral("straße");
  TMailItem *bySubject = Add("Welcome to STRASSE and Straße");
  TMailItem *byFrom = Add("hello");
  byFrom->From = QStringLiteral("STRASSE office");
  Add("unrelated");
  EXPECT_TRUE(lists.PassesFilter(bySubject));
  EXPECT_TRUE(lists.PassesFilter(byFrom));
  EXPECT_EQ(lists.ShownMessages.Count(), 1); // From was set after it was added
  lists.RebuildShownList();
  EXPECT_EQ(lists.ShownMessages.Count(), 2);
  EXPECT_EQ(lists.AllMessages.Count(), 3);
  lists.FilterText.clear();
  lists.RebuildShownList();
  EXPECT_EQ(lists.ShownMessages.Count(), 3);
}

// Entries keep what sorting and filtering derive from their texts; a text changed in place,
// or a new locale, must still be seen by the next sort and the next filter.
TEST_F(MessageListTest, SortAndFilterSeeTextsChangedSinceTheLastTime)
{
  TMailItem *first = Add("alpha");
  Add("beta");
  Add("gamma");
  EXPECT_EQ(SortedBy(6), (QStringList{"alpha", "beta", "gamma"}));
  first->Subject = QStringLiteral("zulu");
  first->SetColumnText(TMailItem::colSubject, first->Subject);
  EXPECT_EQ(SortedBy(-6), (QStringList{"zulu", "gamma", "beta"}));
  // Sorted again: the order comes from the places the last sort gave.
  EXPECT_EQ(SortedBy(6), (QStringList{"beta", "gamma", "zulu"}));
  EXPECT_EQ(SortedBy(1), (QStringList{"beta", "gamma", "zulu"}));
  EXPECT_EQ(SortedBy(-1), (QStringList{"zulu", "gamma", "beta"}));

  lists.FilterText = QStringLiteral("ZU");
  EXPECT_EQ(SortedBy(6), (QStringList{"zulu"}));
  first->Subject = QStringLiteral("alpha");
  EXPECT_EQ(SortedBy(6), (QStringList{}));

  // Swedish puts "ä" after "z"; English next to "a".
  lists.FilterText.clear();
  first->SetColumnText(TMailItem::colSubject, QStringLiteral("äl"));
  EXPECT_EQ(SortedBy(6), (QStringList{"alpha", "beta", "gamma"}));
  QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
  EXPECT_EQ(SortedBy(6), (QStringList{"beta", "gamma", "alpha"}));
}

TEST_F(MessageListTest, ItemsPastTheEndAreNothingAndViewIsTold)
{
  int viewCount = -1;
  int repaints = 0;
  lists.SetViewCount = [&](int count) { viewCount = count; };
  lists.RepaintView = [&] { ++repaints; };
  Add("one");
  EXPECT_EQ(viewCount, 1);
  EXPECT_EQ(repaints, 0);
  lists.AddViewedLine(nullptr, QStringLiteral("Box"), 1);
  EXPECT_EQ(viewCount, 2);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(lists.ShownMessages.Items(2), nullptr);
  EXPECT_EQ(lists.ShownMessages.Items(-1), nullptr);
  lists.Clear();
  EXPECT_EQ(viewCount, 0);
  EXPECT_EQ(lists.ShownMessages.Items(0), nullptr);
}

TEST_F(MessageListTest, RemovingEntriesKeepsMarkedCount)
{
  TMailItem *marked = Add("m");
  lists.SetMark(marked, markDelete);
  lists.SetMark(marked, markDelete);
  TMailItem *other = Add("o");
  other->MailboxGUID = QStringLiteral("{other}");
  marked->MailboxGUID = QStringLiteral("{box}");
  lists.AddViewedLine(nullptr, QStringLiteral("Box"), 2);
  EXPECT_EQ(lists.MarkedCount, 1);
  lists.RemoveMailbox(QStringLiteral("{box}"), nullptr);
  EXPECT_EQ(lists.MarkedCount, 0);
  EXPECT_EQ(lists.AllMessages.Count(), 1);
  EXPECT_EQ(lists.ShownMessages.Items(0), other);
  lists.RemoveEntry(other);
  lists.RemoveEntry(other);
  EXPECT_EQ(lists.MarkedCount, 0);
  EXPECT_TRUE(lists.ShownMessages.IsEmpty());
}

} // namespace
