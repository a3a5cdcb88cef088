/*
 * Tests the table model that shows one address list, on top of a real database in a temporary
 * folder. Rows go in through TTables or plain SQL, the model loads them, and filters and edits are
 * then checked both in what the model shows and in what the database holds. The model borrows the
 * fixture's tables, so these must be open before it is built and outlive it. The last test
 * measures loading and filtering on a large list.
 */
#include "store/TListTableModel.h"
#include "store/TTables.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

namespace
{

class TListTableModelTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(tables.OpenTables());
  }

  // Reads through the model's own index and data calls, as a view would, and gives one
  // "name|email" text per visible row.
  QStringList Shown(const TListTableModel &model) const
  {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
      rows << model.index(row, TListTableModel::colName).data().toString() + QLatin1Char('|') +
                  model.index(row, TListTableModel::colEmail).data().toString();
    return rows;
  }

  QTemporaryDir data;
  // Declared after the folder because its initialiser uses the folder's path. Destruction runs the
  // other way round, so the database is let go before the folder is removed.
  TTables tables{data.path() + QLatin1Char('/')};
};

TEST_F(TListTableModelTest, FilterMatchesNameOrEmailInAnyCaseAndTakesQuotesAndPercentLiterally)
{
  for (const auto &[name, email] : {std::pair{"Ann O'Hara", "ann@example.org"},
                                    {"Bob", "BOB@Shop.example"},
                                    {"Sale 100% off", "deals@example.net"},
                                    {"Carol", "carol_x@example.org"},
                                    {"Dave", "davex@example.org"}})
    ASSERT_NE(
        tables.AppendEntry(TAddressList::WhiteList, QLatin1String(name), QLatin1String(email)), 0);
  // An entry in the other list: it must not turn up in the model, not even with an empty filter.
  tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Spammer"),
                     QStringLiteral("bob@spam.example"));
  TListTableModel model(tables, TAddressList::WhiteList);
  // Watches the model's signals and checks its consistency on each change, stopping the program on
  // a breach. It is declared after the model and so goes away before it.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  struct Case {
    const char *filter;
    QStringList shown;
  };
  // The rows are expected in address order without regard to case: the "Sale" entry was added
  // third but comes last, as "deals" sorts after "davex".
  const Case cases[] = {
      {"",
       {"Ann O'Hara|ann@example.org", "Bob|BOB@Shop.example", "Carol|carol_x@example.org",
        "Dave|davex@example.org", "Sale 100% off|deals@example.net"}},
      {"sho", {"Bob|BOB@Shop.example"}},      // in the address, any letter case
      {"aRo", {"Carol|carol_x@example.org"}}, // in the name
      {"O'H", {"Ann O'Hara|ann@example.org"}},
      {"0%", {"Sale 100% off|deals@example.net"}},
      {"%", {"Sale 100% off|deals@example.net"}},
      {"l_x", {"Carol|carol_x@example.org"}}, // not "any one character"
      {"'; DROP TABLE WhiteList; --", {}},
      {"nobody", {}},
  };
  // The cases share one model, so a filter must replace the one before it. If it searched only the
  // rows still shown, "aRo" would find nothing after "sho".
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filter);
    model.SetFilter(QLatin1String(c.filter));
    EXPECT_EQ(Shown(model), c.shown);
  }
  model.SetFilter(QString());
  EXPECT_EQ(model.rowCount(), 5) << "the table is whole after every filter";
}

TEST_F(TListTableModelTest, EditsAppendsAndDeletesReachTheTable)
{
  tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Old"), QStringLiteral("a@x.org"));
  tables.AppendEntry(TAddressList::BlackList, QStringLiteral("Keep"), QStringLiteral("b@x.org"));
  TListTableModel model(tables, TAddressList::BlackList);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  ASSERT_TRUE(model.setData(model.index(0, TListTableModel::colName), QStringLiteral("New")));
  // The result is the row of the new entry: two rows exist, so it is 2. The removal below then
  // takes row 1, "Keep", out of the middle, and the new entry moves up.
  const int added = model.AppendEntry(QStringLiteral("Added"), QStringLiteral("c@x.org"));
  EXPECT_EQ(added, 2);
  ASSERT_TRUE(model.removeRows(1, 1));

  QStringList stored;
  // Read from the tables, not from the model, so that an edit made only in the model's memory
  // would be noticed.
  for (const TListEntry &entry : tables.ListEntries(TAddressList::BlackList))
    stored << entry.Name + QLatin1Char('|') + entry.Email;
  EXPECT_EQ(stored, QStringList({"New|a@x.org", "Added|c@x.org"}));
  EXPECT_EQ(Shown(model), stored);
  EXPECT_TRUE(tables.ListEntries(TAddressList::WhiteList).isEmpty());
}

// A list of a hundred thousand addresses: filtering it and showing all of it again must stay
// well below what a user notices as a pause at a keystroke.
TEST_F(TListTableModelTest, AHundredThousandRowsLoadAndFilterQuickly)
{
  // The rows are made by one SQL statement on a separate connection, which counts from 1 to this
  // number and inserts a name and an address for each step.
  constexpr int kRows = 100000;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(tables.databaseFile());
    ASSERT_TRUE(db.open());
    QSqlQuery fill(db);
    ASSERT_TRUE(fill.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO WhiteList (Name, Email) SELECT 'Person ' || i, 'person' || i || "
            "'@example.org' FROM n")
            .arg(kRows)));
    db.close();
  }
  // Qt wants no database or query object of a connection alive when it is removed; the block above
  // ends their lives first.
  QSqlDatabase::removeDatabase(QStringLiteral("fill"));

  QElapsedTimer timer;
  // The constructor is inside the measured span, since it is there that the model reads the table;
  // its rows are counted right after.
  timer.start();
  TListTableModel model(tables, TAddressList::WhiteList);
  const qint64 loadMs = timer.restart();
  ASSERT_EQ(model.rowCount(), kRows);
  // Every keystroke of "99999" filters again.
  for (const char *typed : {"9", "99", "999", "9999", "99999"})
    model.SetFilter(QLatin1String(typed));
  // The average over the five filters. "99999" occurs in a single entry, that of person 99999,
  // hence the one row left.
  const qint64 filterMs = timer.restart() / 5;
  EXPECT_EQ(model.rowCount(), 1);
  model.SetFilter(QString());
  const qint64 clearMs = timer.elapsed();
  EXPECT_EQ(model.rowCount(), kRows);
  std::cout << "load " << loadMs << " ms, filter " << filterMs << " ms a keystroke, show all "
            << clearMs << " ms\n";
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  // Reading happens once, when the dialog opens; typing must not wait for the table. The
  // bounds leave room for a loaded machine; an unoptimised or sanitizer build only reports.
  EXPECT_LT(loadMs, 5000);
  EXPECT_LT(filterMs, 400);
  EXPECT_LT(clearMs, 400);
#endif
}

} // namespace
