/*
 * These tests check how TMessageLists sorts, filters, removes and reports mail entries, and that
 * the sort agrees with CompareMessages. The fixture owns the entries and the lists refer to them;
 * after a change to the filter, the column or the texts, SortedBy rebuilds the shown list and
 * returns its subjects. Larger tests use random entries from fixed seeds, so a failure repeats,
 * and compare neighbours in the result. The last tests watch the lists as a Qt model, where a
 * selection has to survive rows that come, move and go.
 */
#include "message/MessageCompare.h"
#include "message/TListTexts.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"

#include "QtPrinters.h"

#include <QLocale>

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{

class MessageListTest : public testing::Test
{
protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  // The entry is listed before the caller can set anything further, so a sender or size given
  // afterwards is not seen by the shown list until it is rebuilt. The lists get the address of the
  // entry itself, which stays the same when m_owned grows.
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

  // The column text has the form name / number, for example Work / 9, and MsgNum is set to the
  // same number so that the two agree.
  TMailItem *AddInMailbox(const char *mailbox, int msgNum)
  {
    TMailItem *entry = Add("");
    entry->MsgNum = msgNum;
    entry->SetColumnText(TMailItem::colMailbox, QString::fromUtf8(mailbox) + QLatin1String(" / ") +
                                                    QString::number(msgNum));
    return entry;
  }

  QStringList ShownSubjects() const
  {
    QStringList subjects;
    for (const TMailItem *entry : lists.ShownMessages)
      subjects.append(entry->IsViewedLine() ? QStringLiteral("<viewed>") : entry->Subject);
    return subjects;
  }

  // A positive column sorts ascending and a negative one descending. The rebuild applies the
  // current FilterText as well, so tests also call this to refresh the filter.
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
  // Good comes before undecided and bad. Among the undecided the marked entry leads in spite of
  // its z, then a comes before both forms of b.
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
  // Apart from real columns in both directions, this includes 0 and numbers such as 10 and -12
  // that are out of range.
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
  // The subjects only name the rows in the result, since SortedBy returns subjects.
  AddInMailbox("work", 9)->Subject = QStringLiteral("work 9");
  AddInMailbox("Work", 10)->Subject = QStringLiteral("Work 10");
  AddInMailbox("Work", 9)->Subject = QStringLiteral("Work 9");
  AddInMailbox("work", 10)->Subject = QStringLiteral("work 10");
  // By byte, W comes before w, so both Work rows lead. By number, 9 comes before 10, which a
  // comparison as text would turn round.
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
  // As text, 1000 would come before 20; as numbers, small is first.
  EXPECT_EQ(SortedBy(2), (QStringList{"small", "large"}));
  EXPECT_EQ(SortedBy(-2), (QStringList{"large", "small"}));
  // É is collated next to e and so before z, while its code point lies after z.
  EXPECT_EQ(SortedBy(4), (QStringList{"large", "small"})); // collation, not code order
  // An unknown column makes any two entries equal.
  EXPECT_EQ(CompareMessages(small, large, 10), 0);
  // The ascending order has small first, a negative result, and the minus sign of the column turns
  // it into 1.
  EXPECT_EQ(CompareMessages(small, large, -2), 1);
  EXPECT_EQ(CompareMessages(small, small, 4), 0);
}

TEST_F(MessageListTest, FilterMatchesFromOrSubjectInAnyCase)
{
  // Upper case turns ß into SS, so this filter matches STRASSE as well as Straße.
  lists.FilterText = QStringLiteral("straße");
  TMailItem *bySubject = Add("Welcome to STRASSE and Straße");
  TMailItem *byFrom = Add("hello");
  byFrom->From = QStringLiteral("STRASSE office");
  Add("unrelated");
  // PassesFilter reads the entry as it is now, so byFrom passes here although the shown list does
  // not have it yet.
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

// Typing narrows the list from the entries shown, deleting widens it from all of them: at every
// step the list is what a filter of every entry gives.
TEST_F(MessageListTest, TypingAndDeletingInTheSearchBoxListWhatAFullFilterLists)
{
  for (const char *subject : {"invoice 12", "Invoice 7", "inverse", "nothing", "INV", "vin"})
    Add(subject);
  // The steps depend on their order, because each starts from the list the one before it left.
  // Going from inv to vin neither lengthens nor shortens the filter at its end, so the entry vin,
  // hidden until then, must come back.
  const struct {
    const char *text;
    QStringList shown;
  } steps[] = {
      {"i", {"invoice 12", "Invoice 7", "inverse", "nothing", "INV", "vin"}},
      {"in", {"invoice 12", "Invoice 7", "inverse", "nothing", "INV", "vin"}},
      {"inv", {"invoice 12", "Invoice 7", "inverse", "INV"}},
      {"invo", {"invoice 12", "Invoice 7"}},
      {"invoice 1", {"invoice 12"}},
      {"inv", {"invoice 12", "Invoice 7", "inverse", "INV"}},
      {"vin", {"vin"}},
      {"", {"invoice 12", "Invoice 7", "inverse", "nothing", "INV", "vin"}},
  };
  for (const auto &step : steps) {
    lists.FilterText = QString::fromUtf8(step.text);
    QStringList expected = step.shown;
    // Both sides are sorted by the same plain rule, so that only which entries are shown counts
    // here and not their collation.
    expected.sort();
    QStringList shown = SortedBy(6);
    shown.sort();
    EXPECT_EQ(shown, expected) << step.text;
  }
}

// Entries keep what sorting and filtering derive from their texts; a text changed in place,
// or a new locale, must still be seen by the next sort and the next filter.
TEST_F(MessageListTest, SortAndFilterSeeTextsChangedSinceTheLastTime)
{
  TMailItem *first = Add("alpha");
  Add("beta");
  Add("gamma");
  EXPECT_EQ(SortedBy(6), (QStringList{"alpha", "beta", "gamma"}));
  // Both texts are changed, because the filter reads Subject while the sort reads the column text.
  // The steps further down change one without the other.
  first->Subject = QStringLiteral("zulu");
  first->SetColumnText(TMailItem::colSubject, first->Subject);
  EXPECT_EQ(SortedBy(-6), (QStringList{"zulu", "gamma", "beta"}));
  // Sorted again: from the keys kept since the last sort.
  EXPECT_EQ(SortedBy(6), (QStringList{"beta", "gamma", "zulu"}));
  EXPECT_EQ(SortedBy(1), (QStringList{"beta", "gamma", "zulu"}));
  EXPECT_EQ(SortedBy(-1), (QStringList{"zulu", "gamma", "beta"}));

  lists.FilterText = QStringLiteral("ZU");
  EXPECT_EQ(SortedBy(6), (QStringList{"zulu"}));
  // Only Subject changes here, and that alone takes the entry out of a filter for ZU.
  first->Subject = QStringLiteral("alpha");
  EXPECT_EQ(SortedBy(6), (QStringList{}));

  // Swedish puts "ä" after "z"; English next to "a".
  lists.FilterText.clear();
  // Only the column text changes, so the sort follows äl while the expected lists still name the
  // entry by its Subject, alpha.
  first->SetColumnText(TMailItem::colSubject, QStringLiteral("äl"));
  EXPECT_EQ(SortedBy(6), (QStringList{"alpha", "beta", "gamma"}));
  QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
  EXPECT_EQ(SortedBy(6), (QStringList{"beta", "gamma", "alpha"}));
}

// A sort compares collation keys a few bytes at a time, from keys the entries keep. Whatever
// the texts and the locale, the result must be CompareMessages' order, with entries that
// compare equal in the order they were added.
TEST_F(MessageListTest, SortFollowsCompareMessagesInEveryLocale)
{
  // The pieces are chosen for awkward collation: composed and decomposed accents, ß beside ss, the
  // Czech ch, the Turkish dotless ı, and letters outside the 16-bit range. The long piece gives
  // many texts the same beginning, so that the difference lies far into the key, and the empty one
  // adds nothing.
  const QStringList pieces = {
      "a",  "A",    "ä",          "Ä",
      "e",  "é",    "E\u0301",    "z",
      "ß",  "ss",   "ch",         "c",
      "h",  " ",    "-",          "1",
      "10", "2",    "å",          "ø",
      "ı",  "I",    "\U00010400", "\U00010428",
      "語", "Re: ", "ǅ",          "Your order number 12345 has been shipped and ",
      ""};
  // The fixed seed gives the same texts in each run.
  std::mt19937 random(5);
  const auto text = [&] {
    QString result;
    for (int count = int(random() % 8); count > 0; --count)
      result += pieces[qsizetype(random() % quint32(pieces.size()))];
    return result;
  };
  for (int i = 0; i < 300; ++i) {
    // Three kinds, three times and a mark on about one entry in four make ties frequent, so the
    // later tie-breaks get used.
    TMailItem *entry = Add("", kindGood + int(random() % 3), random() % 4 ? markNone : markDelete,
                           double(random() % 3));
    entry->Subject = text();
    entry->SetColumnText(TMailItem::colSubject, entry->Subject);
    entry->SetColumnText(TMailItem::colFrom, text());
  }
  // The order of arrival, which decides between entries that compare equal.
  const QList<TMailItem *> added = lists.AllMessages.List();
  const QLocale locales[] = {QLocale::c(),
                             QLocale(QLocale::English, QLocale::UnitedStates),
                             QLocale(QLocale::Swedish, QLocale::Sweden),
                             QLocale(QLocale::German, QLocale::Germany),
                             QLocale(QLocale::Czech, QLocale::CzechRepublic),
                             QLocale(QLocale::Turkish, QLocale::Turkey),
                             QLocale(QLocale::Japanese, QLocale::Japan)};
  for (const QLocale &locale : locales) {
    QLocale::setDefault(locale);
    for (const int column : {1, -1, 4, -4, 6, -6}) {
      SortedBy(column);
      const QList<TMailItem *> &shown = lists.ShownMessages.List();
      ASSERT_EQ(shown.size(), added.size());
      // Checking neighbours is enough to check the whole list as long as the comparison is
      // transitive, and it avoids comparing every pair.
      for (qsizetype i = 1; i < shown.size(); ++i) {
        const int order = CompareMessages(shown[i - 1], shown[i], column);
        ASSERT_LE(order, 0) << locale.name().toStdString() << " column " << column << ": "
                            << shown[i - 1]->ColumnText(std::abs(column)).toStdString() << " / "
                            << shown[i]->ColumnText(std::abs(column)).toStdString();
        // Complete ties keep the order of arrival in descending sorts too; they are not reversed
        // along with the rest.
        if (order == 0) {
          ASSERT_LT(added.indexOf(shown[i - 1]), added.indexOf(shown[i]))
              << locale.name().toStdString() << " column " << column;
        }
      }
    }
  }
}

// A long list sorts in runs by ever later key bytes; the order must be that of short ones.
TEST_F(MessageListTest, LongListSortsAsShortOnes)
{
  // With seven first words for 20000 entries, thousands share the same beginning and can only be
  // ordered by later bytes of their keys.
  const QStringList words = {"Invoice", "meeting", "Ödeme", "résumé", "NEWS", "offer", "été"};
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    TMailItem *entry = Add("");
    entry->Subject = words[random() % 7] + QLatin1Char(' ') + words[random() % 7] +
                     QLatin1Char(' ') + QString::number(random() % 500);
    entry->SetColumnText(TMailItem::colSubject, entry->Subject);
  }
  for (const int column : {6, -6}) {
    SortedBy(column);
    const QList<TMailItem *> &shown = lists.ShownMessages.List();
    ASSERT_EQ(shown.size(), 20000);
    for (qsizetype i = 1; i < shown.size(); ++i)
      ASSERT_LE(CompareMessages(shown[i - 1], shown[i], column), 0) << i;
  }
}

// A sort may meet entries its index has not taken in yet. Taking them in grows the index's
// arrays while the sort is working; the sort must still see every entry and order them all,
// then and in the sorts after it.
TEST_F(MessageListTest, EntriesNewToTheIndexJoinItWhileItSorts)
{
  // This index stands apart from the fixture's lists, so the test decides which entries it knows
  // before the sort.
  TListTexts index;
  index.KeepKeys(TListTexts::keySubject);
  TMessagesList list;
  for (int i = 0; i < 3000; ++i) {
    auto entry = std::make_unique<TMailItem>();
    // 7919 and 3000 have no common factor, so each number from 0 to 2999 comes up exactly once, in
    // a scattered order.
    entry->Subject = QString::number((i * 7919) % 3000);
    entry->SetColumnText(TMailItem::colSubject, entry->Subject);
    // Only the first ten entries are known to the index beforehand, so the first sort meets 2990
    // new ones.
    if (i < 10)
      index.Add(entry.get());
    list.Add(entry.get());
    m_owned.push_back(std::move(entry));
  }
  for (const int column :
       {int(TMailItem::colSubject), -TMailItem::colSubject, int(TMailItem::colKind)}) {
    SortMessages(list, column, &index);
    ASSERT_EQ(list.Count(), 3000);
    for (int i = 1; i < list.Count(); ++i)
      ASSERT_LE(CompareMessages(list.Items(i - 1), list.Items(i), column), 0) << column << " " << i;
  }
}

// Lists shown in a view keep every entry's search texts and sort keys from its arrival on, in
// arrays of their own where rows are freed, reused and packed as entries come and go. At every
// step of a check's life the shown list must be what filtering and sorting the entries' current
// texts gives.
TEST_F(MessageListTest, TextsKeptFromArrivalFollowEntriesThatComeChangeAndGo)
{
  // Turned on before the first entry arrives, so the kept texts have to follow each arrival,
  // change and removal below.
  lists.KeepSearchAndSortTexts();
  const QStringList words = {"Invoice", "offer", "Ödeme", "STRASSE", "été", "news", "Zebra"};
  std::mt19937 random(3);
  const auto word = [&] { return words[qsizetype(random() % quint32(words.size()))]; };
  // Add lists the entry with empty texts and the real ones are set afterwards, so each arrival is
  // a change in place as well.
  const auto addSome = [&](int count) {
    for (int i = 0; i < count; ++i) {
      TMailItem *entry = Add("");
      entry->Subject = word() + QLatin1Char(' ') + QString::number(random() % 1000);
      entry->SetColumnText(TMailItem::colSubject, entry->Subject);
      entry->From = word();
      entry->SetColumnText(TMailItem::colFrom, entry->From);
    }
  };
  // The column text gets an extra x that From lacks, so a filter and a sort that mixed up the two
  // texts could be told apart.
  const auto changeSome = [&] {
    for (TMailItem *entry : lists.AllMessages) {
      if (random() % 5 == 0) {
        entry->From = word();
        entry->SetColumnText(TMailItem::colFrom, entry->From + QLatin1String(" x"));
      }
    }
  };
  // Each step works on the entries the previous one left, then filters and sorts by the column
  // given with it.
  const struct {
    const char *step;
    std::function<void()> change;
    const char *filter;
    int column;
  } steps[] = {
      {"arrived", [&] { addSome(3000); }, "off", 4},
      {"half removed",
       [&] {
         // The entries to remove are chosen beforehand, so the predicate gives the same answer for
         // an entry however often it is asked.
         std::set<const TMailItem *> leaving;
         for (const TMailItem *entry : lists.AllMessages)
           if (random() % 2)
             leaving.insert(entry);
         lists.RemoveEntries([&](const TMailItem *entry) { return leaving.count(entry) > 0; });
       },
       "E", -6},
      {"more arrived into freed rows", [&] { addSome(2000); }, "", 1},
      {"senders changed in place", changeSome, "strasse", -4},
      {"removed one by one",
       [&] {
         // About 3500 entries are left by now, so removing 1500 one at a time cannot empty the
         // list and make the remainder a division by zero.
         for (int i = 0; i < 1500; ++i)
           lists.RemoveEntry(
               lists.AllMessages.Items(int(random() % quint32(lists.AllMessages.Count()))));
       },
       "Ö", 6},
      {"German locale", [] { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); },
       "ä", 4},
  };
  for (const auto &step : steps) {
    step.change();
    lists.FilterText = QString::fromUtf8(step.filter);
    SortedBy(step.column);
    // Constructed after the step has run, because a step may change the default locale.
    const QLocale locale;
    const QString needle = locale.toUpper(lists.FilterText);
    qsizetype passing = 0;
    // Counts the entries that should pass straight from their current From and Subject, without
    // the kept texts. An empty filter is contained in any text, so then all of them count.
    for (const TMailItem *entry : lists.AllMessages)
      passing += locale.toUpper(entry->From).contains(needle) ||
                 locale.toUpper(entry->Subject).contains(needle);
    const QList<TMailItem *> &shown = lists.ShownMessages.List();
    // The count catches entries lost or wrongly kept, and the loop below catches those out of
    // order.
    ASSERT_EQ(shown.size(), passing) << step.step;
    for (qsizetype i = 1; i < shown.size(); ++i)
      ASSERT_LE(CompareMessages(shown[i - 1], shown[i], step.column), 0) << step.step << " " << i;
  }
}

TEST_F(MessageListTest, ItemsPastTheEndAreNothingAndTheModelCountsTheShownEntries)
{
  // The tester follows the model's signals and stops the program at the first inconsistency, so
  // the calls below are checked even where no expectation follows them.
  QAbstractItemModelTester tester(&lists, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Add("one");
  EXPECT_EQ(lists.rowCount(), 1);
  lists.AddViewedLine(nullptr, QStringLiteral("Box"), 1);
  EXPECT_EQ(lists.rowCount(), 2);
  EXPECT_TRUE(lists.index(0, 0).data(TMessageLists::ViewedLineRole).toBool());
  EXPECT_EQ(lists.ShownMessages.Items(2), nullptr);
  EXPECT_EQ(lists.ShownMessages.Items(-1), nullptr);
  EXPECT_FALSE(lists.index(2, 0).isValid());
  lists.Clear();
  EXPECT_EQ(lists.rowCount(), 0);
  EXPECT_EQ(lists.ShownMessages.Items(0), nullptr);
}

// A view keeps its selection through a check: rows come and go one by one, a sort moves the
// selected entry's row with it, and a change of marks or texts is reported for its row only.
TEST_F(MessageListTest, TheModelReportsEachChangeSoThatASelectionSurvives)
{
  QAbstractItemModelTester tester(&lists, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TMailItem *b = Add("b");
  TMailItem *a = Add("a");
  TMailItem *c = Add("c");
  // A persistent index is moved along by the model when rows shift, as a view's selection is, so
  // it stands in for a selected row.
  QPersistentModelIndex selected = lists.index(lists.ShownMessages.IndexOf(a), 0);
  int resets = 0;
  QObject::connect(&lists, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QList<int> changedRows;
  QObject::connect(&lists, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex &from, const QModelIndex &to) {
                     for (int row = from.row(); row <= to.row(); ++row)
                       changedRows.append(row);
                   });

  lists.sort(TMailItem::colSubject, Qt::DescendingOrder);
  EXPECT_EQ(lists.ColumnClicked, -TMailItem::colSubject);
  ASSERT_TRUE(selected.isValid());
  EXPECT_EQ(selected.data(TMessageLists::SubjectRole).toString(), QStringLiteral("a"));
  // Descending by subject gives c, b, a, so the selected entry is now the third row.
  EXPECT_EQ(selected.row(), 2);

  lists.AddViewedLine(nullptr, QStringLiteral("Box"), 4); // at the top
  EXPECT_EQ(selected.row(), 3);
  lists.RemoveEntry(c);
  // With c gone the rows are the viewed line, b and a.
  EXPECT_EQ(selected.row(), 2);
  lists.SetMark(a, markDelete);
  // The list also shows that neither the sort nor the rows added and removed before were reported
  // as changed data.
  EXPECT_EQ(changedRows, QList<int>{2});
  EXPECT_TRUE(selected.data(TMessageLists::MarkedRole).toBool());

  lists.RemoveEntries([b](const TMailItem *entry) { return entry == b; });
  EXPECT_EQ(selected.row(), 1);
  EXPECT_EQ(lists.MarkedCount, 1);
  lists.RemoveEntries([a](const TMailItem *entry) { return entry == a; });
  // Removing the selected entry itself must end the index rather than let it slide to a neighbour.
  EXPECT_FALSE(selected.isValid());
  EXPECT_EQ(lists.MarkedCount, 0);
  // A reset would invalidate persistent indexes and with them a view's selection, so the sort and
  // the removals have to do without one.
  EXPECT_EQ(resets, 0);
}

TEST_F(MessageListTest, RemovingEntriesKeepsMarkedCount)
{
  TMailItem *marked = Add("m");
  lists.SetMark(marked, markDelete);
  // Marking an entry that is already marked must not count it twice.
  lists.SetMark(marked, markDelete);
  TMailItem *other = Add("o");
  other->MailboxGUID = QStringLiteral("{other}");
  marked->MailboxGUID = QStringLiteral("{box}");
  lists.AddViewedLine(nullptr, QStringLiteral("Box"), 2);
  EXPECT_EQ(lists.MarkedCount, 1);
  lists.RemoveMailbox(QStringLiteral("{box}"), nullptr);
  EXPECT_EQ(lists.MarkedCount, 0);
  EXPECT_EQ(lists.AllMessages.Count(), 1);
  // The viewed line was on top, so finding other in the first row shows that it went with the
  // mailbox.
  EXPECT_EQ(lists.ShownMessages.Items(0), other);
  lists.RemoveEntry(other);
  // Removing an entry that is no longer listed changes nothing, and the marked count does not drop
  // below zero.
  lists.RemoveEntry(other);
  EXPECT_EQ(lists.MarkedCount, 0);
  EXPECT_TRUE(lists.ShownMessages.IsEmpty());
}

} // namespace
