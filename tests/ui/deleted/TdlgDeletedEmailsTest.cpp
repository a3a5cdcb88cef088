/*
 * Runs the window of erased messages over a log written to a temporary folder. The fixture appends
 * five rows, opens the window, and the tests then filter by keyword and by date and compare the
 * From column with the expected senders. A keyword takes effect only after a delay, so the tests
 * wait for the model to reset, while a change to the date range is checked at once. One test
 * closes the window and opens it again to see that its layout was kept.
 */
#include "ui/deleted/TdlgDeletedEmails.h"
#include "engine/core/EngineFixture.h"
#include "intl/MessageStrings.h"
#include "ui/WindowShot.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace
{

// Days since 30 December 1899, with the time of day as the fraction; a day has 86400000
// milliseconds. 1 March 2026 at 10:00 gives about 46082.4167 if both moments have the same UTC
// offset.
double daysOf(const QDateTime &when)
{
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(when) / 86400000.0;
}

// The deleted e-mails window over a log of five erased messages.
class TdlgDeletedEmailsTest : public ::testing::Test, public EngineFixture
{
protected:
  TdlgDeletedEmailsTest()
  {
    TTables tables(dataFolder.path() + QLatin1Char('/'));
    // EXPECT is used here because the ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(tables.AttachTables());
    // Each row serves a filter case: an apostrophe in From and another in Subject, "100%" beside
    // "100 percent", an underscore, and a message stamped exactly at midnight.
    const struct {
      QDateTime deleted;
      const char *from;
      const char *subject;
    } rows[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(10, 0)), "O'Brien <ob@example.ie>",
         "Invoice 100% paid"},
        {QDateTime(QDate(2026, 3, 2), QTime(9, 0)), "ann@example.com", "Re: o'brien's report"},
        {QDateTime(QDate(2026, 3, 3), QTime(23, 59)), "spam_king@example.net", "WIN NOW"},
        {QDateTime(QDate(2026, 3, 4), QTime(0, 0)), "bob@example.org", "lunch"},
        {QDateTime(QDate(2026, 3, 5), QTime(12, 0)), "carol@example.org", "100 percent"},
    };
    for (const auto &row : rows)
      EXPECT_TRUE(tables.AppendDeleted(
          TDeletedMail{daysOf(row.deleted), QStringLiteral("Box"), QString::fromUtf8(row.from),
                       QStringLiteral("me@example.org"), QString::fromUtf8(row.subject), 1234567,
                       daysOf(row.deleted), QStringLiteral("Bad")}));
    Open();
  }

  void Open()
  {
    // When a window is already open, the new one is built before the assignment destroys the old.
    // Settings that the new one should find must therefore be saved before this call.
    dialog = std::make_unique<TdlgDeletedEmails>(*engine);
    dialog->show();
  }

  template <typename T> T *Child(const char *name) const
  {
    T *child = dialog->findChild<T *>(QLatin1String(name));
    // Records the failure with the name but goes on, so a caller that uses the null result will
    // crash after the message.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  QTableView *Grid() const { return Child<QTableView>("gDeleted"); }
  QString Status() const { return Child<QLabel>("lblRecords")->text(); }

  // The From column of the rows shown.
  QStringList Senders() const
  {
    QStringList senders;
    const QAbstractItemModel *model = Grid()->model();
    // Rows are taken in the order shown, so the comparisons check the order as well as the
    // content.
    for (int row = 0; row < model->rowCount(); ++row)
      senders.append(model->index(row, 2).data().toString());
    return senders;
  }

  // Types the keyword as a user would and waits for the filter to apply.
  bool TypeKeyword(const QString &keyword)
  {
    QLineEdit *edit = Child<QLineEdit>("edtDeletedFilter");
    // Made before the typing, so that no reset can be missed.
    QSignalSpy applied(Grid()->model(), &QAbstractItemModel::modelReset);
    // Clearing an empty field changes nothing. An empty keyword therefore works only when the
    // field held text before; otherwise the wait below runs out and gives false.
    edit->clear();
    QTest::keyClicks(edit, keyword);
    return applied.wait(5000);
  }

  void SetDates(QDate from, QDate to)
  {
    QCheckBox *range = Child<QCheckBox>("cbFilter");
    // A click toggles, so it is sent only when the range is off.
    if (!range->isChecked())
      range->click();
    Child<QDateEdit>("dtpFrom")->setDate(from);
    Child<QDateEdit>("dtpTo")->setDate(to);
  }

  std::unique_ptr<TdlgDeletedEmails> dialog;
};

TEST_F(TdlgDeletedEmailsTest, KeywordIsFoundLiterallyInFromOrSubjectIgnoringCase)
{
  EXPECT_EQ(Status(), MessageString(msgRecords).arg(5));
  SaveWindowShot(dialog.get(), QStringLiteral("addrbook-1-deleted-emails.png"));
  // "%" and "_" are wildcards in an SQL LIKE, and quotes end its strings, so each must be taken as
  // plain text: "100%" must not find "100 percent", and "_" must not find every row.
  const struct {
    const char *keyword;
    QStringList senders;
  } cases[] = {
      {"o'brien", {"O'Brien <ob@example.ie>", "ann@example.com"}},
      {"100%", {"O'Brien <ob@example.ie>"}},
      {"_", {"spam_king@example.net"}},
      {"win", {"spam_king@example.net"}},
      {"\"", {}},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(TypeKeyword(QString::fromUtf8(c.keyword))) << c.keyword;
    EXPECT_EQ(Senders(), c.senders) << c.keyword;
    EXPECT_EQ(Status(), MessageString(msgRecordsFiltered).arg(c.senders.size())) << c.keyword;
  }
  // Blank is no filter at all.
  ASSERT_TRUE(TypeKeyword(QStringLiteral("   ")));
  EXPECT_EQ(Senders().size(), 5);
  EXPECT_EQ(Status(), MessageString(msgRecords).arg(5));
}

TEST_F(TdlgDeletedEmailsTest, QuickTypingFiltersOnceAfterTheLastKey)
{
  QLineEdit *edit = Child<QLineEdit>("edtDeletedFilter");
  QSignalSpy applied(Grid()->model(), &QAbstractItemModel::modelReset);
  // Five keys arrive faster than the delay, and each one has to start it again.
  QTest::keyClicks(edit, QStringLiteral("lunch"));
  QElapsedTimer sinceLastKey;
  sinceLastKey.start();
  ASSERT_TRUE(applied.wait(5000));
  // The timer starts slightly after the last key, so 50 ms are allowed for that and for timer
  // precision.
  EXPECT_GE(sinceLastKey.elapsed(), TdlgDeletedEmails::kFilterDelayMs - 50);
  // Waits longer than another full delay, so a second reset started by an earlier key would show
  // up.
  EXPECT_FALSE(applied.wait(TdlgDeletedEmails::kFilterDelayMs + 250));
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(Senders(), QStringList({"bob@example.org"}));
}

TEST_F(TdlgDeletedEmailsTest, DateRangeCoversWholeDaysAndCombinesWithTheKeyword)
{
  // One day: its records and the one stamped at midnight at its end.
  SetDates(QDate(2026, 3, 3), QDate(2026, 3, 3));
  EXPECT_EQ(Senders(), QStringList({"spam_king@example.net", "bob@example.org"}));
  EXPECT_EQ(Status(), MessageString(msgRecordsFiltered).arg(2));

  SetDates(QDate(2026, 3, 1), QDate(2026, 3, 5));
  ASSERT_TRUE(TypeKeyword(QStringLiteral("example.org")));
  // Four days later in the log, carol's message is from 5 March at 12:00, so ending the range on 4
  // March below drops it and keeps bob's.
  EXPECT_EQ(Senders(), QStringList({"bob@example.org", "carol@example.org"}));
  SaveWindowShot(dialog.get(), QStringLiteral("addrbook-2-deleted-emails-filtered.png"));
  SetDates(QDate(2026, 3, 1), QDate(2026, 3, 4));
  EXPECT_EQ(Senders(), QStringList({"bob@example.org"}));

  // Clearing the keyword leaves the range, and switching the range off the keyword.
  ASSERT_TRUE(TypeKeyword(QString()));
  // The range from 1 to 4 March still holds the first four of the five rows.
  EXPECT_EQ(Senders().size(), 4);
  EXPECT_EQ(Status(), MessageString(msgRecordsFiltered).arg(4));
  ASSERT_TRUE(TypeKeyword(QStringLiteral("o'brien")));
  Child<QCheckBox>("cbFilter")->click();
  EXPECT_FALSE(Child<QDateEdit>("dtpFrom")->isEnabled());
  EXPECT_EQ(Senders().size(), 2);
  ASSERT_TRUE(TypeKeyword(QString()));
  EXPECT_EQ(Status(), MessageString(msgRecords).arg(5));
}

TEST_F(TdlgDeletedEmailsTest, ColumnWidthsAndSizeComeBackAndFromIsCopied)
{
  EXPECT_EQ(Grid()->columnWidth(1), 238) << "the designed width";
  Grid()->setColumnWidth(2, 321);
  dialog->resize(1000, 520);
  Grid()->selectRow(2);
  Child<QAction>("actCopyFrom")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("spam_king@example.net"));
  // The size column shows the number with the digit grouping of the user's locale.
  EXPECT_EQ(Grid()->model()->index(2, 4).data().toString(), QLocale().toString(1234567));
  // Closing comes first because Open builds the next window while this one still exists.
  dialog->done(QDialog::Accepted);

  Open();
  EXPECT_EQ(Grid()->columnWidth(2), 321);
  EXPECT_EQ(Grid()->columnWidth(1), 238);
  EXPECT_EQ(dialog->size(), QSize(1000, 520));
}

} // namespace
