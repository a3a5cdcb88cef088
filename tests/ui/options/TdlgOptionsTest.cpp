/*
 * Drives the options dialog over a real, started engine and checks each change where it lands: in
 * Settings(), in the engine's accounts, in the database file or in the startup entry. Controls are
 * reached by object name, so renaming one in the dialog breaks these tests. Settings, registry
 * file and startup entry are shared by the whole process, which is why the fixture resets them
 * around each test. A child window or message box blocks the click that opens it, so its answer
 * has to be scheduled before that click. The database is read over a connection of its own, so the
 * checks see what was really written.
 */
#include "ui/options/TdlgOptions.h"
#include "app/StartupShortcut.h"
#include "engine/core/EngineFixture.h"
#include "store/TListTableModel.h"
#include "support/TestEnvironment.h"
#include "ui/app/TdlgMailbox.h"
#include "ui/options/ModalWindows.h"
#include "ui/rules/TdlgAddAddresses.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

namespace
{

// The options dialog over a started engine with fresh settings and a keyring in memory.
class TdlgOptionsTest : public testing::Test
{
protected:
  // Runs before each test; a failed ASSERT here makes GoogleTest skip the test body, so tests can
  // rely on a started engine.
  void SetUp() override
  {
    // The leftovers go before the engine is built, so that Start() finds neither accounts nor
    // settings of an earlier test.
    QFile::remove(Registry().fileName());
    DeleteStartupShortcut();
    engine =
        std::make_unique<TCheckEngine>(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
    // The store has to be in place before Start(). The engine gets a bare pointer, so the fixture
    // keeps ownership.
    engine->SetPasswordStore(&passwords);
    ASSERT_TRUE(engine->Start());
  }
  void TearDown() override
  {
    // The engine goes first, while settings and registry are still there; anything it writes on
    // its way out is then wiped by the lines below.
    engine.reset();
    // Settings() hands out one object for the whole process, so values set by a test would
    // otherwise show up in the next one.
    Settings() = TSettings{};
    QFile::remove(Registry().fileName());
    DeleteStartupShortcut();
  }

  void AddAccount(const QString &name, quint16 port = 110, bool checkWithAll = true)
  {
    TMailbox values;
    values.Name = name;
    values.Host = QStringLiteral("127.0.0.1");
    values.User = name.toLower();
    values.ServerPort = port;
    values.AutoCheck = checkWithAll;
    ASSERT_FALSE(engine->AddAccount(values).isEmpty());
  }

  // Searches the whole tree below the dialog, so controls on tab pages that are not showing are
  // found too. A wrong name or type is recorded as a failure with the name, and null is returned.
  template <class T> static T *Child(QWidget &dialog, const char *name)
  {
    T *child = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // The rows of the Mail Boxes page: name, detail and check box.
  static QStringList MailboxRows(QWidget &dialog)
  {
    QStringList rows;
    auto *list = Child<QTreeWidget>(dialog, "lvMailboxes");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *row = list->topLevelItem(i);
      rows << QStringLiteral("%1|%2|%3")
                  .arg(row->text(0), row->text(1), row->checkState(0) == Qt::Checked ? "x" : "-");
    }
    return rows;
  }

  // A plain connection to the tables' file, to see what the dialog's edits wrote.
  QStringList TableRows(const QString &sql)
  {
    QStringList rows;
    {
      // The inner block ends the life of db and query before removeDatabase() below; Qt warns
      // about a connection still in use when either of them is alive at that point.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
      db.setDatabaseName(data.path() + QStringLiteral("/Data/Vantrel.db"));
      if (!db.open())
        return {QStringLiteral("cannot open")};
      // A failed statement puts its error text among the rows, so the comparison in the test
      // prints the reason. A successful INSERT yields no rows, which is why callers check it with
      // isEmpty().
      QSqlQuery query(db);
      if (!query.exec(sql))
        rows << query.lastError().text();
      // Only the first column is kept; a query that needs two columns joins them in SQL.
      while (query.next())
        rows << query.value(0).toString();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
  }

  // Members are destroyed from the last to the first, so the engine goes before the password store
  // it points to and before the folder that holds its files.
  QTemporaryDir data;
  PasswordStore passwords{std::make_unique<TMemoryKeyring>()};
  std::unique_ptr<TCheckEngine> engine;
};

TEST_F(TdlgOptionsTest, SettingsGoToTheirControlsAndBackOnOK)
{
  // A reference to the live settings, so the checks after OK read what the dialog wrote, not a
  // copy.
  TSettings &s = Settings();
  s.CheckOnStart = false;
  s.MsgLines = 40;
  s.WABSync = 1;
  s.ResortOnAdding = true;
  s.AutoCheck = true;
  // In seconds: 7200 / 3600 = 2, expected below as 2 with the unit "Hour(s)".
  s.CheckEvery = 7200;
  s.DoNotShowRead = true;
  s.CheckForUpdateEvery = 14;
  s.KeepHistory = true;
  s.ShowLog = true;
  // The settings must be filled in before this line, since the controls are checked right after
  // construction with no call to load them.
  TdlgOptions dialog(*engine);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Program Options"));
  EXPECT_FALSE(Child<QCheckBox>(dialog, "cbCheckOnStart")->isChecked());
  EXPECT_EQ(Child<QSpinBox>(dialog, "udLines")->value(), 40);
  EXPECT_EQ(Child<QComboBox>(dialog, "cbWABSynchronize")->currentIndex(), 1);
  EXPECT_TRUE(Child<QCheckBox>(dialog, "cbResortOnAdding")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(dialog, "cbAutoCheck")->isChecked());
  EXPECT_EQ(Child<QSpinBox>(dialog, "udEvery")->value(), 2);
  EXPECT_EQ(Child<QComboBox>(dialog, "cbEvery")->currentText(), QStringLiteral("Hour(s)"));
  EXPECT_TRUE(Child<QCheckBox>(dialog, "cbDoNotShowRead")->isChecked());
  EXPECT_EQ(Child<QComboBox>(dialog, "cbCheckForUpdate")->currentText(),
            QStringLiteral("Two Weeks"));
  EXPECT_TRUE(Child<QCheckBox>(dialog, "cbKeepRecords")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(dialog, "cbShowLog")->isChecked());

  // Every control the other way, then OK.
  Child<QCheckBox>(dialog, "cbCheckOnStart")->setChecked(true);
  Child<QSpinBox>(dialog, "udLines")->setValue(0);
  Child<QComboBox>(dialog, "cbWABSynchronize")->setCurrentIndex(3);
  Child<QCheckBox>(dialog, "cbResortOnAdding")->setChecked(false);
  // The number and the unit are set separately and only together make the interval: 90 with the
  // first unit, minutes, gives 90 * 60 = 5400 seconds.
  Child<QSpinBox>(dialog, "udEvery")->setValue(90);
  Child<QComboBox>(dialog, "cbEvery")->setCurrentIndex(0);
  Child<QCheckBox>(dialog, "cbDoNotShowRead")->setChecked(false);
  // The list position is not what gets stored: the third entry is saved as 30, just as 14 was
  // shown as "Two Weeks" above.
  Child<QComboBox>(dialog, "cbCheckForUpdate")->setCurrentIndex(2);
  Child<QCheckBox>(dialog, "cbKeepRecords")->setChecked(false);
  Child<QCheckBox>(dialog, "cbShowLog")->setChecked(false);
  // click() runs the connected slots before it returns, so result and settings can be checked
  // without an event loop.
  Child<QPushButton>(dialog, "btnOK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(s.CheckOnStart);
  EXPECT_EQ(s.MsgLines, 0);
  EXPECT_EQ(s.WABSync, 3);
  EXPECT_FALSE(s.ResortOnAdding);
  // Its box was not touched, so the value set at the top has to survive OK.
  EXPECT_TRUE(s.AutoCheck);
  EXPECT_EQ(s.CheckEvery, 5400);
  EXPECT_FALSE(s.DoNotShowRead);
  EXPECT_EQ(s.CheckForUpdateEvery, 30);
  EXPECT_FALSE(s.KeepHistory);
  EXPECT_FALSE(s.ShowLog);
}

TEST_F(TdlgOptionsTest, IntervalsShowInTheirUnitAndCancelKeepsTheSettings)
{
  struct Case {
    int checkEvery;
    int shown;
    const char *unit;
  };
  // Whole hours show as hours, anything else as minutes: 5400 is one and a half hours and becomes
  // 90 minutes, while 3600 becomes 1 hour. There is no larger unit, so a day of 86400 seconds
  // shows as 24 hours.
  const Case cases[] = {{7200, 2, "Hour(s)"},
                        {5400, 90, "Minute(s)"},
                        {3600, 1, "Hour(s)"},
                        {600, 10, "Minute(s)"},
                        {86400, 24, "Hour(s)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.checkEvery);
    Settings().CheckEvery = c.checkEvery;
    // A new dialog for each case, because it has to take up the interval set just before.
    TdlgOptions dialog(*engine);
    EXPECT_EQ(Child<QSpinBox>(dialog, "udEvery")->value(), c.shown);
    EXPECT_EQ(Child<QComboBox>(dialog, "cbEvery")->currentText(), QLatin1String(c.unit));
    // 7 would be 420 seconds in minutes or 25200 in hours. Neither is among the cases, so a Cancel
    // that saved the edit would be noticed.
    Child<QSpinBox>(dialog, "udEvery")->setValue(7);
    Child<QPushButton>(dialog, "btnCancel")->click();
    EXPECT_EQ(Settings().CheckEvery, c.checkEvery);
  }
}

TEST_F(TdlgOptionsTest, BoxesEnableTheControlsTheyGovern)
{
  TdlgOptions dialog(*engine);
  auto *autoCheck = Child<QCheckBox>(dialog, "cbAutoCheck");
  auto *keep = Child<QCheckBox>(dialog, "cbKeepRecords");
  // Going through both states makes at least one setChecked() a real change, whatever the boxes
  // showed at first; setting the state a box already has emits no signal.
  for (bool on : {true, false}) {
    autoCheck->setChecked(on);
    keep->setChecked(on);
    EXPECT_EQ(Child<QSpinBox>(dialog, "udEvery")->isEnabled(), on);
    EXPECT_EQ(Child<QComboBox>(dialog, "cbEvery")->isEnabled(), on);
    EXPECT_EQ(Child<QPushButton>(dialog, "btnOpen")->isEnabled(), on);
    EXPECT_EQ(Child<QPushButton>(dialog, "btnClear")->isEnabled(), on);
  }
  // Without language files beside the program there is English alone.
  auto *languages = Child<QComboBox>(dialog, "cbLanguage");
  ASSERT_EQ(languages->count(), 1);
  EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
}

TEST_F(TdlgOptionsTest, TheLoadAtLoginBoxFollowsAndMakesTheStartupEntry)
{
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    {
      TdlgOptions dialog(*engine);
      // The box shows the state before this round: SetUp() removed the entry, so it starts clear,
      // and the second round finds the entry made by the first.
      EXPECT_EQ(Child<QCheckBox>(dialog, "cbLoadOnStartup")->isChecked(), !on);
      Child<QCheckBox>(dialog, "cbLoadOnStartup")->setChecked(on);
      // Calls accept() directly instead of clicking OK, so the startup entry has to be settled by
      // the time accept() returns.
      dialog.accept();
    }
    EXPECT_EQ(StartupShortcutExists(), on);
    EXPECT_EQ(Settings().LoadOnStartup, on);
  }
}

TEST_F(TdlgOptionsTest, MailboxListAddsEditsAndTicksAtOnce)
{
  AddAccount(QStringLiteral("Home"));
  AddAccount(QStringLiteral("Work"), 995, false);
  // A seen message of Home, recorded by an earlier check.
  ASSERT_TRUE(TableRows(QStringLiteral("INSERT INTO UIDLs (MailBox, UIDL) VALUES ('Home', 'u1')"))
                  .isEmpty());
  TdlgOptions dialog(*engine);
  // Has to watch before the first edit, as the count at the end covers the whole test.
  QSignalSpy changed(&dialog, &TdlgOptions::AccountsChanged);
  dialog.show();
  dialog.ShowPage(TdlgOptions::pgMailBoxes);
  EXPECT_EQ(Child<QTabWidget>(dialog, "pgOptions")->currentIndex(), 2);
  EXPECT_EQ(MailboxRows(dialog),
            QStringList({"Home|127.0.0.1 / home|x", "Work|127.0.0.1 / work|-"}));
  EXPECT_FALSE(Child<QPushButton>(dialog, "btnEdit")->isEnabled()) << "no row selected";

  // Add: a second "Home" becomes "Home(2)".
  OnNextModal<TdlgMailbox>([](TdlgMailbox *account) {
    // Runs inside the account window's own event loop, started by the click on btnAdd below. That
    // click returns only when the window has closed, so the engine and the list can be checked at
    // once.
    for (const auto &[field, value] :
         {std::pair{"edtName", "Home"}, {"edtHost", "pop.example.org"}, {"edtUser", "me"}})
      account->findChild<QLineEdit *>(QLatin1String(field))->setText(QLatin1String(value));
    account->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
  });
  Child<QPushButton>(dialog, "btnAdd")->click();
  EXPECT_EQ(engine->AccountNames(), QStringList({"Home", "Work", "Home(2)"}));
  EXPECT_EQ(MailboxRows(dialog).last(), QStringLiteral("Home(2)|pop.example.org / me|x"));

  // Edit: renaming Home moves its seen messages along.
  auto *list = Child<QTreeWidget>(dialog, "lvMailboxes");
  list->setCurrentItem(list->topLevelItem(0));
  // A click on a disabled button does nothing, so the test stops here instead of leaving the
  // scheduled action to wait for a window that never opens.
  ASSERT_TRUE(Child<QPushButton>(dialog, "btnEdit")->isEnabled());
  OnNextModal<TdlgMailbox>([](TdlgMailbox *account) {
    account->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Family"));
    account->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
  });
  Child<QPushButton>(dialog, "btnEdit")->click();
  EXPECT_EQ(engine->AccountNames(), QStringList({"Family", "Work", "Home(2)"}));
  EXPECT_EQ(TableRows(QStringLiteral("SELECT MailBox || '/' || UIDL FROM UIDLs")),
            QStringList({"Family/u1"}));

  // Ticking a row counts at once, and Cancel does not undo it.
  list->topLevelItem(1)->setCheckState(0, Qt::Checked);
  // Row 1 is Work, which was added without the tick; rows and engine accounts share the same
  // order.
  EXPECT_TRUE(engine->AccountChecksWithAll(1));
  // Ticking also makes the row current: Home's row was selected before.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  Child<QPushButton>(dialog, "btnCancel")->click();
  EXPECT_TRUE(engine->AccountChecksWithAll(1));
  // Adding, renaming and ticking give at least one signal each; further ones are allowed.
  EXPECT_GE(changed.size(), 3);

  // All of it was saved: a new run reads the same accounts.
  TCheckEngine again(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
  again.SetPasswordStore(&passwords);
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(again.AccountNames(), QStringList({"Family", "Work", "Home(2)"}));
  EXPECT_TRUE(again.AccountChecksWithAll(1));
}

TEST_F(TdlgOptionsTest, DeletingAMailboxIsRefusedWhileItsCheckRuns)
{
  // A server that accepts and never greets keeps the check running.
  QTcpServer silent;
  // No port is given, so the system picks a free one, and serverPort() passes it on to the
  // accounts.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  AddAccount(QStringLiteral("Busy"), silent.serverPort());
  // Added without the tick, so CheckAll() leaves it out and it can be deleted while Busy is being
  // checked.
  AddAccount(QStringLiteral("Other"), silent.serverPort(), false);
  engine->CheckAll();
  // The check gets going from the event loop. Without this wait the deletion could come before the
  // account is in use and would then succeed.
  ASSERT_TRUE(QTest::qWaitFor([this] { return engine->AccountInUse(0); }, 5000));

  TdlgOptions dialog(*engine);
  dialog.show();
  dialog.ShowPage(TdlgOptions::pgMailBoxes);
  auto *list = Child<QTreeWidget>(dialog, "lvMailboxes");
  auto shown = std::make_shared<QList<TShownBox>>();
  // Selects a row, clicks Delete and answers the boxes that follow in the given order. The lambdas
  // hold references to locals here, which works because the click returns only after the boxes
  // have been answered.
  const auto deleteRow = [&](int row, QList<QMessageBox::StandardButton> answers) {
    list->setCurrentItem(list->topLevelItem(row));
    // Each answer is scheduled once the box before it has gone.
    std::function<void(int)> answer = [&, answers](int i) {
      if (i >= answers.size())
        return;
      OnNextModal<QMessageBox>([&, answers, i](QMessageBox *box) {
        shown->append({box->windowTitle(), box->text(), box->icon()});
        // Hides this box before the next answer is scheduled, so the search cannot find the same
        // box again.
        box->button(answers.at(i))->click();
        answer(i + 1);
      });
    };
    answer(0);
    Child<QPushButton>(dialog, "btnDelete")->click();
  };

  // Yes answers the question, Ok closes the refusal that comes after it.
  deleteRow(0, {QMessageBox::Yes, QMessageBox::Ok});
  // Stops the test when a box is missing, since at(1) below needs both entries.
  ASSERT_EQ(shown->size(), 2);
  EXPECT_EQ(shown->at(0).Title, QStringLiteral("Vantrel: Confirmation"));
  EXPECT_EQ(shown->at(0).Text, QStringLiteral("Do you want to delete the selected mailbox?"));
  EXPECT_EQ(
      shown->at(1).Text,
      QStringLiteral("This mailbox cannot be deleted now - it is used by current mail check."));
  EXPECT_EQ(shown->at(1).Icon, QMessageBox::Critical);
  EXPECT_EQ(engine->AccountNames(), QStringList({"Busy", "Other"}));

  // An account whose check is not running goes; No keeps it.
  shown->clear();
  deleteRow(1, {QMessageBox::No});
  EXPECT_EQ(engine->AccountNames().size(), 2);
  deleteRow(1, {QMessageBox::Yes});
  EXPECT_EQ(engine->AccountNames(), QStringList({"Busy"}));

  // Once the check has ended the account can go too.
  engine->Cancel();
  // Cancel() alone is not enough: the check winds down in the event loop, and the account counts
  // as in use until then.
  ASSERT_TRUE(QTest::qWaitFor([this] { return engine->IsIdle(); }, 5000));
  deleteRow(0, {QMessageBox::Yes});
  EXPECT_TRUE(engine->AccountNames().isEmpty());
  EXPECT_EQ(MailboxRows(dialog), QStringList());
  // The progress list has to lose the account's row as well, not just the engine and the dialog.
  EXPECT_EQ(engine->ProgressModel()->rowCount(), 0);
}

TEST_F(TdlgOptionsTest, WhiteListGridFiltersEditsAndDeletes)
{
  // The entries go in through the engine's own model before the dialog exists; the grid then has
  // to show all three.
  auto *model = engine->AddressListModel(TAddressList::WhiteList);
  for (const auto &[name, email] : {std::pair{"Ann O'Hara", "ann@example.org"},
                                    {"Bob", "bob@shop.example"},
                                    {"Cheap 50% off", "offers@example.net"}})
    model->AppendEntry(QLatin1String(name), QLatin1String(email));
  TdlgOptions dialog(*engine);
  dialog.show();
  dialog.ShowPage(TdlgOptions::pgWhiteList);
  auto *grid = Child<QTableView>(dialog, "gWhite");
  auto *filter = Child<QLineEdit>(dialog, "edtWLFilter");
  auto *remove = Child<QPushButton>(dialog, "btnWLDelete");
  EXPECT_EQ(filter->placeholderText(), QStringLiteral("Type to Filter"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "edtBLFilter")->placeholderText(),
            QStringLiteral("Type to Filter"));
  EXPECT_EQ(grid->model()->rowCount(), 3);
  EXPECT_FALSE(remove->isEnabled()) << "no current record yet";

  struct Case {
    const char *typed;
    int rows;
  };
  for (const Case &c :
       {Case{"SHO", 1}, Case{"o'h", 1}, Case{"0%", 1}, Case{"%'", 0}, Case{"", 3}}) {
    SCOPED_TRACE(c.typed);
    // Clearing first keeps the typed texts from adding up; for the empty case it is this line that
    // brings back all three rows.
    filter->clear();
    QTest::keyClicks(filter, QLatin1String(c.typed));
    EXPECT_EQ(grid->model()->rowCount(), c.rows);
  }

  // Delete asks; No keeps the line, Yes deletes it.
  grid->setCurrentIndex(grid->model()->index(1, 0));
  // Row 1 is Bob, as the last case left the filter empty, so Ann and the offer are what must
  // remain after Yes.
  ASSERT_TRUE(remove->isEnabled());
  auto shown = std::make_shared<QList<TShownBox>>();
  AnswerNextBox(QMessageBox::No, shown);
  remove->click();
  EXPECT_EQ(grid->model()->rowCount(), 3);
  ASSERT_EQ(shown->size(), 1);
  EXPECT_EQ(shown->at(0).Text, QStringLiteral("Do you want to delete the selected line?"));
  AnswerNextBox(QMessageBox::Yes);
  remove->click();
  EXPECT_EQ(TableRows(QStringLiteral("SELECT Name FROM WhiteList ORDER BY ID")),
            QStringList({"Ann O'Hara", "Cheap 50% off"}));

  // Add opens "Add people": its lines join the list and the grid shows them.
  QTimer::singleShot(0, &dialog, [] {
    // Runs in the event loop of the window that the click on btnWLAdd opens. The window is found
    // by its type among the top-level ones.
    for (QWidget *window : QApplication::topLevelWidgets())
      if (auto *people = qobject_cast<TdlgAddAddresses *>(window)) {
        // The second line holds only blanks and must not become an entry: two lines left plus Dora
        // make the three rows expected below.
        people->findChild<QPlainTextEdit *>(QStringLiteral("mAddresses"))
            ->setPlainText(QStringLiteral("Dora <dora@example.org>\n  \n"));
        people->accept();
      }
  });
  Child<QPushButton>(dialog, "btnWLAdd")->click();
  EXPECT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(TableRows(QStringLiteral("SELECT Email FROM WhiteList WHERE Name = 'Dora'")),
            QStringList({"dora@example.org"}));
}

TEST_F(TdlgOptionsTest, ClearEmptiesTheDeletionHistoryAfterAsking)
{
  // Written straight into the table, so there is one record to clear without running a check.
  ASSERT_TRUE(TableRows(QStringLiteral("INSERT INTO DeletedMails (MailBox, Subject) VALUES "
                                       "('Home', 'Win a prize')"))
                  .isEmpty());
  // The Clear button is enabled only while history is kept, and a click on a disabled button would
  // open no box.
  Settings().KeepHistory = true;
  TdlgOptions dialog(*engine);
  dialog.show();
  dialog.ShowPage(TdlgOptions::pgDeletedEmails);
  // No comes first, because it must leave the record that Yes then removes: the count stays at 1,
  // then drops to 0.
  for (const auto &[answer, left] :
       {std::pair{QMessageBox::No, QStringList({"1"})}, {QMessageBox::Yes, QStringList({"0"})}}) {
    // A fresh list in each round, so exactly one box has to show per click.
    auto shown = std::make_shared<QList<TShownBox>>();
    AnswerNextBox(answer, shown);
    Child<QPushButton>(dialog, "btnClear")->click();
    ASSERT_EQ(shown->size(), 1);
    EXPECT_EQ(shown->at(0).Text, QStringLiteral("Do you want to clear the deletion history?"));
    EXPECT_EQ(TableRows(QStringLiteral("SELECT COUNT(*) FROM DeletedMails")), left);
  }
}

// The Help button opens the page's topic: every topic has its page among the help files.
TEST(TdlgOptionsHelp, EveryPageHasAHelpPage)
{
  // Relies on the page constants being consecutive from pgGeneral to pgDeletedEmails; a page added
  // after the last one needs this bound moved.
  for (int page = TdlgOptions::pgGeneral; page <= TdlgOptions::pgDeletedEmails; ++page) {
    const QString topic = TdlgOptions::HelpTopic(page);
    // An empty topic would only look for a file named ".html", so the test stops here and names
    // the page.
    ASSERT_FALSE(topic.isEmpty()) << page;
    EXPECT_TRUE(QFile::exists(TestEnvironment::sourceFolder() + QStringLiteral("/help/html/") +
                              topic + QStringLiteral(".html")))
        << topic.toStdString();
  }
}

} // namespace
