/*
 * Tests the main window's commands, toolbar, menus, dialogs and tray notice, and the helpers for
 * icons, notice text, mail client and help lookup, which need no window. The window tests share a
 * fixture that gives each one a fresh settings file, engine and keyring. Such a test stores its
 * settings, builds the window, adds accounts and then shows it, because the first show decides
 * what starts: a check, the synchronisation or the wizard. Work goes on in the event loop, so
 * results are awaited with a time limit before they are checked.
 */
#include "engine/core/EngineFixture.h"
#include "support/DovecotServer.h"
#include "support/FakePop3Server.h"
#include "ui/HelpPages.h"
#include "ui/MailClient.h"
#include "ui/NewMailNotice.h"
#include "ui/ProgramIcon.h"
#include "ui/TMainForm.h"
#include "ui/ThemeIcons.h"
#include "ui/app/TdlgMailbox.h"
#include "ui/options/TdlgOptions.h"
#include "ui/options/TdlgWizard.h"
#include "ui/sync/TdlgSynchronize.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace
{

// The main window over an engine of its own, with fresh settings and a keyring in memory.
class TMainFormCommandsTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The file goes before the engine is built, so nothing an earlier test stored can reach this
    // one.
    QFile::remove(Registry().fileName());
    m_engine = std::make_unique<TCheckEngine>(m_data.path() + QLatin1Char('/'),
                                              TCheckEngine::TUse::Window);
    m_engine->SetPasswordStore(&m_passwords);
  }
  void TearDown() override
  {
    // The window was built on a reference to the engine, so it has to go first.
    m_form.reset();
    m_engine.reset();
    // These settings are shared by the whole process and outlive the engine, so they are put back
    // to their defaults for the next test.
    Settings() = TSettings{};
    QFile::remove(Registry().fileName());
  }

  // Writes through a short-lived Registry and syncs it, so the value is in the file before the
  // test builds its window.
  static void Store(const QString &name, qint64 value)
  {
    Registry registry;
    registry.writeNumber(name, value);
    registry.sync();
  }

  // The window with its engine started; accounts are added before it is shown.
  TMainForm &Form()
  {
    // On a second call the new window is built while the old one still exists, and the assignment
    // then destroys the old one. References from an earlier call end here. A test that needs the
    // old window gone first resets m_form itself.
    m_form = std::make_unique<TMainForm>(*m_engine, QStringList{QStringLiteral("vantrel")});
    return *m_form;
  }

  // The account is added to the engine directly, not through a dialog. A failed ASSERT leaves only
  // this helper, and the calling test runs on with the failure recorded.
  void AddAccount(const QString &name, quint16 port, bool checkWithAll = true,
                  const QString &user = QStringLiteral("u"), const QString &password = {})
  {
    TMailbox values;
    values.Name = name;
    values.Host = QStringLiteral("127.0.0.1");
    values.User = user;
    values.Pass = password;
    values.ServerPort = port;
    values.AutoCheck = checkWithAll;
    QString error;
    ASSERT_FALSE(m_engine->AddAccount(values, &error).isEmpty()) << error.toStdString();
  }

  // Looks the action up by object name below the current window, so Form() must have been called.
  // An unknown name gives null.
  QAction *Action(const char *name) const
  {
    return m_form->findChild<QAction *>(QLatin1String(name));
  }

  // Object names of the toolbar's buttons in order; "|" for a separator.
  QStringList ToolbarButtons() const
  {
    QStringList buttons;
    // Widget actions are left out, so the list holds just the buttons and separators that a user
    // can arrange.
    for (QAction *action : m_form->findChild<QToolBar *>(QStringLiteral("Toolbar"))->actions())
      if (!qobject_cast<QWidgetAction *>(action))
        buttons.append(action->isSeparator() ? QStringLiteral("|") : action->objectName());
    return buttons;
  }

  // Members are destroyed from the last to the first: the window, the engine, then the password
  // store the engine was given a pointer to, and the data folder at the end.
  QTemporaryDir m_data;
  PasswordStore m_passwords{std::make_unique<TMemoryKeyring>()};
  std::unique_ptr<TCheckEngine> m_engine;
  std::unique_ptr<TMainForm> m_form;
};

TEST(ThemeIcons, NamesUsedByTheWindowResolveWithoutADesktop)
{
  // The toolbar's and the message list's icons (marks, states, sort arrows).
  for (const char *name :
       {"mail-send-receive", "edit-delete", "preferences-system", "document-properties",
        "mail-message-new", "process-stop", "application-exit", "help-browser", "help-contents",
        "help-about", "emblem-default", "emblem-important", "dialog-warning", "mail-unread",
        "mail-read", "go-up", "go-down", "view-sort-ascending", "view-sort-descending"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ThemeIcon(QLatin1String(name)).pixmap(16).isNull());
  }
  // An unknown name must give a null icon. If the lookup handed out a substitute for it, the
  // checks above would pass for missing icons too.
  EXPECT_TRUE(ThemeIcon(QStringLiteral("no-such-icon-anywhere")).isNull());
  EXPECT_FALSE(ProgramIconFromResources().isNull()) << "the SVG icon plugin is missing";
}

TEST(NewMailNotice, LinesTotalAndTrayHint)
{
  // Two mailboxes with 3 and 2 messages give a total of 5. The text has one line per mailbox, with
  // a tab between name and count.
  const TNewMailNotice two =
      NewMailNotice({{QStringLiteral("Home"), 3}, {QStringLiteral("Work"), 2}});
  EXPECT_EQ(two.Title, QStringLiteral("You have new mail"));
  EXPECT_EQ(two.Text, QStringLiteral("Home\t3\nWork\t2"));
  EXPECT_EQ(two.Total, 5);
  EXPECT_EQ(two.TrayHint, QStringLiteral("You have new mail: 5 messages in 2 box(es)."));

  // Too many lines for a notification: the total stands in for them.
  QList<QPair<QString, int>> many;
  // Thirty mailboxes with one message each make 30 lines, and the total is 30 as well.
  for (int i = 0; i < 30; ++i)
    many.append({QStringLiteral("Mailbox %1").arg(i), 1});
  const TNewMailNotice long_ = NewMailNotice(many);
  EXPECT_EQ(long_.Text, QStringLiteral("30 messages in 30 box(es)."));
  EXPECT_EQ(long_.TrayHint, QStringLiteral("You have new mail: 30 messages in 30 box(es)."));
}

TEST(MailClient, ProgramOfTheExecLine)
{
  // Stands in for the file system: just this one path, which has a space in it, counts as an
  // existing program.
  const auto existing = [](const QString &path) {
    return path == QStringLiteral("/opt/My Mail/mail");
  };
  // Each case pairs an Exec line with the program expected from it. The existence test decides the
  // unquoted line with a space: "/opt/My Mail/mail" is known, so it is taken whole and not cut to
  // "/opt/My". The evolution line is not known to it and ends at the first space. A blank line
  // gives an empty program.
  struct Case {
    const char *exec;
    const char *program;
  } const cases[] = {
      {"thunderbird %u", "thunderbird"},
      {"\"/opt/Mail Client/bin/mail\" --compose %u", "/opt/Mail Client/bin/mail"},
      {"\"/opt/a \\\"b\\\"/mail\" %u", "/opt/a \"b\"/mail"}, // escapes inside quotes
      {"/opt/My Mail/mail %U", "/opt/My Mail/mail"},         // a whole line naming a program
      {"/usr/bin/evolution --component=mail %U", "/usr/bin/evolution"},
      {"env \"A=b\" mailer", "env"}, // the text before the first quote
      {"  ", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.exec);
    EXPECT_EQ(MailClientProgram(QString::fromUtf8(c.exec), existing), QString::fromUtf8(c.program));
  }
  // Only the Exec key of the [Desktop Entry] group counts: the action's Exec comes first in the
  // text and is passed over, and so is the longer key Executable. Spaces around the equals sign
  // are dropped and \s becomes a space, while the quotes and %u stay for MailClientProgram to deal
  // with.
  EXPECT_EQ(DesktopEntryExec("[Desktop Action New]\nExec=other\n"
                             "[Desktop Entry]\nName=Mail\nExecutable=no\n"
                             "Exec = \"/opt/My\\sMail/mail\" %u\nIcon=mail\n"),
            QStringLiteral("\"/opt/My Mail/mail\" %u"));
  // With no [Desktop Entry] group the result is empty, and the Exec of another group is not used
  // in its place.
  EXPECT_TRUE(DesktopEntryExec("[Desktop Action New]\nExec=other\n").isEmpty());
}

// The program is tree/build/bin/vantrel; its help may sit in several places.
TEST(HelpPages, FoundBesideInstalledOrInTheSourceTree)
{
  // Each round puts the help in one place: beside the program, in the share folder next to bin, or
  // at the top of the tree. A round with an empty name creates none and expects an empty result.
  for (const char *helpAt : {"tree/build/bin", "tree/build/share/vantrel", "tree", ""}) {
    SCOPED_TRACE(helpAt);
    // A new root for each round, so that help made by an earlier round cannot be found by a later
    // one.
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tree/build/bin"))));
    QString expected;
    if (*helpAt) {
      const QString help = root.filePath(QLatin1String(helpAt)) + QStringLiteral("/help");
      ASSERT_TRUE(QDir().mkpath(help));
      QFile index(help + QStringLiteral("/index.html"));
      ASSERT_TRUE(index.open(QIODevice::WriteOnly));
      // The path is resolved after open() has created the file, because canonicalFilePath() is
      // empty for a file that does not exist. Resolving it also allows for a temporary folder
      // reached through a symbolic link.
      expected = QFileInfo(index).canonicalFilePath();
    }
    EXPECT_EQ(HelpIndexFile(root.filePath(QStringLiteral("tree/build/bin"))), expected);
  }
}

TEST_F(TMainFormCommandsTest, ToolbarLayoutIsKeptResetAndRestored)
{
  const QStringList designed = {
      "tbCheck", "tbEraseMarked", "|",       "tbOptions", "tbRules", "tbRunMailClient",
      "|",       "tbCancel",      "tbClose", "|",         "tbHelp"};
  {
    // The block limits the life of this reference and of the menu below, as the next call of
    // Form() destroys the window.
    TMainForm &form = Form();
    form.showAtStart();
    EXPECT_EQ(ToolbarButtons(), designed);
    EXPECT_EQ(Registry().readNumber(QStringLiteral("MailClientButtonAdded")), 1);
    // The user takes off a whole group and a button: no separator is left dangling.
    std::unique_ptr<QMenu> menu(form.createPopupMenu());
    // The popup menu starts with the submenu of buttons, followed by the reset entry. Its last
    // entry switches to icons only.
    QMenu *buttons = menu->actions().at(0)->menu();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("&Add or Remove Buttons"));
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("&Reset Toolbar"));
    // Each entry toggles its button, so a trigger takes a shown one off.
    for (QAction *item : buttons->actions())
      if (item->text() == QStringLiteral("Cancel") || item->text() == QStringLiteral("Exit") ||
          item->text() == QStringLiteral("Erase Marked"))
        item->trigger();
    menu->actions().constLast()->trigger(); // icons only
    // Eleven entries lose three buttons and one separator, which leaves seven. Cancel and Exit
    // were a whole group, so one of the separators around it goes too. Erase Marked leaves Check
    // behind in its group, so that separator stays.
    EXPECT_EQ(ToolbarButtons(), QStringList({"tbCheck", "|", "tbOptions", "tbRules",
                                             "tbRunMailClient", "|", "tbHelp"}));
    // Shortcuts work without their buttons.
    EXPECT_TRUE(form.actions().contains(Action("tbCancel")));
  }
  // A second window over the same settings must come up with the layout and the button style that
  // the first one left.
  TMainForm &again = Form();
  again.showAtStart();
  EXPECT_EQ(ToolbarButtons(), QStringList({"tbCheck", "|", "tbOptions", "tbRules",
                                           "tbRunMailClient", "|", "tbHelp"}));
  EXPECT_EQ(again.findChild<QToolBar *>(QStringLiteral("Toolbar"))->toolButtonStyle(),
            Qt::ToolButtonIconOnly);

  // Settings from before the mail client button: the designed layout comes back, once.
  m_form.reset();
  // Without this flag the layout stored above counts as one from before the mail client button,
  // and the next show replaces it with the designed one.
  Registry().remove(QStringLiteral("MailClientButtonAdded"));
  Form().showAtStart();
  EXPECT_EQ(ToolbarButtons(), designed);
  // The flag is written again, so later starts keep what the user arranges.
  EXPECT_EQ(Registry().readNumber(QStringLiteral("MailClientButtonAdded")), 1);
}

// A check started at the first show (CheckOnStart) against a server that never answers keeps
// the engine busy: Options off, Cancel on, until Cancel. Marks switch Erase Marked.
TEST_F(TMainFormCommandsTest, CommandsFollowBusyAndMarks)
{
  // It accepts connections but sends no greeting, so the check started below stays busy until it
  // is cancelled.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  TMainForm &form = Form();
  // Added before the show: without an account the first show would open the wizard instead of
  // starting a check.
  AddAccount(QStringLiteral("Silent"), silent.serverPort());
  EXPECT_TRUE(Action("tbOptions")->isEnabled());
  EXPECT_FALSE(Action("tbCancel")->isEnabled());
  EXPECT_FALSE(Action("tbEraseMarked")->isEnabled());
  form.showAtStart();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Action("tbCancel")->isEnabled(); }, 5000));
  EXPECT_FALSE(Action("tbOptions")->isEnabled());
  // Check stays available during a check, unlike Options.
  EXPECT_TRUE(Action("tbCheck")->isEnabled());
  Action("tbCancel")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Action("tbOptions")->isEnabled(); }, 5000));
  EXPECT_FALSE(Action("tbCancel")->isEnabled());

  FakePop3Server server(FakePop3Server::TwoMessageCheck());
  AddAccount(QStringLiteral("Fake"), server.Port());
  // Accounts count from 0, so 1 is the Fake account and the silent one is left alone.
  m_engine->CheckAccount(1);
  ASSERT_TRUE(QTest::qWaitFor([this] { return m_engine->IsIdle(); }, 10000));
  ASSERT_EQ(m_engine->MessageModel()->rowCount(), 2);
  // The engine is idle here, so the mark alone is what switches the command on and off.
  m_engine->SetMarked(1, true);
  EXPECT_TRUE(Action("tbEraseMarked")->isEnabled());
  m_engine->SetMarked(1, false);
  EXPECT_FALSE(Action("tbEraseMarked")->isEnabled());
}

TEST_F(TMainFormCommandsTest, CheckMenuHasAnEntryPerAccount)
{
  // Without a check at start the engine is idle until an entry is triggered, which the test relies
  // on below.
  Store(QStringLiteral("CheckOnStart"), 0);
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  TMainForm &form = Form();
  AddAccount(QStringLiteral("Home & Garden"), silent.serverPort());
  // This account is left out of the check of all accounts, so its menu entry carries no icon.
  AddAccount(QStringLiteral("Work"), silent.serverPort(), false);
  form.showAtStart();
  const auto *pmCheck = form.findChild<QMenu *>(QStringLiteral("pmCheck"));
  ASSERT_NE(pmCheck, nullptr);
  const QList<QAction *> entries = pmCheck->actions();
  ASSERT_EQ(entries.size(), 2);
  // A single & in a menu text marks the shortcut letter, so the one in the name is doubled to be
  // shown.
  EXPECT_EQ(entries[0]->text(), QStringLiteral("Home && Garden"));
  EXPECT_EQ(entries[1]->text(), QStringLiteral("Work"));
  EXPECT_FALSE(entries[0]->icon().isNull()) << "checked with all accounts";
  EXPECT_TRUE(entries[1]->icon().isNull());
  EXPECT_TRUE(m_engine->IsIdle()) << "no check at start without CheckOnStart";

  // The entry checks its account alone, and brings the window back from the tray.
  form.hide();
  entries[1]->trigger();
  // One progress row, although there are two accounts, shows that the entry checked Work alone.
  ASSERT_EQ(m_engine->ProgressModel()->rowCount(), 1);
  EXPECT_EQ(m_engine->ProgressModel()->index(0, 0).data().toString(), QStringLiteral("Work"));
  EXPECT_TRUE(form.isVisible());
  // The silent server would keep this check going, so it is cancelled and the engine is idle
  // before the fixture tears down.
  m_engine->Cancel();
  EXPECT_TRUE(QTest::qWaitFor([this] { return m_engine->IsIdle(); }, 5000));

  // The tray menu.
  QStringList tray;
  for (QAction *action : form.findChild<QMenu *>(QStringLiteral("pmTray"))->actions())
    tray.append(action->isSeparator() ? QStringLiteral("|") : action->objectName());
  EXPECT_EQ(tray, QStringList({"tbCheck", "tbOptions", "|", "tbClose"}));
}

TEST_F(TMainFormCommandsTest, FirstShowWithoutAccountsOpensTheWizard)
{
  TMainForm &form = Form();
  form.showAtStart();
  TdlgWizard *wizard = nullptr;
  // The condition also stores the pointer it finds, and it holds only once the wizard is visible.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (wizard = form.findChild<TdlgWizard *>()) && wizard->isVisible(); }, 5000));
  EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Initial setup"));
  EXPECT_TRUE(m_engine->IsIdle());

  // The new user adds an account; finishing checks it (CheckOnStart is on).
  wizard->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("New & first"));
  // The first page asks for the name. The same button then leads to the server page and, pressed
  // there, finishes the wizard.
  wizard->findChild<QPushButton *>(QStringLiteral("btnNext"))->click();
  for (const auto &[field, value] : {std::pair{"edtHost", QStringLiteral("127.0.0.1")},
                                     {"edtUser", QStringLiteral("me")},
                                     {"edtPass", QStringLiteral("pw")}})
    wizard->findChild<QLineEdit *>(QLatin1String(field))->setText(value);
  wizard->findChild<QPushButton *>(QStringLiteral("btnNext"))->click();
  // The engine keeps the name as typed. Doubling the & is left to the menu.
  EXPECT_EQ(m_engine->AccountNames(), QStringList({"New & first"}));
  EXPECT_EQ(form.findChild<QMenu *>(QStringLiteral("pmCheck"))->actions().size(), 1);
  // Read right after the click, before the test runs the event loop again, so that a connection
  // refused at once has not yet ended the check.
  EXPECT_FALSE(m_engine->IsIdle()) << "the first account is checked at once";
  m_engine->Cancel();
  EXPECT_TRUE(QTest::qWaitFor([this] { return m_engine->IsIdle(); }, 5000));
}

// "On every program start": the window shows the synchronisation, which closes itself at its
// end, and the first check follows it.
TEST_F(TMainFormCommandsTest, SynchronisationAtStartShowsItsWindowThenTheCheckFollows)
{
  QTemporaryDir book;
  QFile card(book.filePath(QStringLiteral("me.vcf")));
  ASSERT_TRUE(card.open(QIODevice::WriteOnly));
  card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Me\r\nEMAIL:me@example.org\r\nEND:VCARD\r\n");
  // Closing writes the buffered card to disk, where the synchronisation reads it.
  card.close();
  Store(QStringLiteral("WABSync"), 1);
  {
    // Store() writes numbers only, so the path of the address book is written here, in a block
    // that ends before the window is built.
    Registry registry;
    registry.writeString(QStringLiteral("AddressBookFile"), card.fileName());
    registry.sync();
  }
  FakePop3Server server(FakePop3Server::TwoMessageCheck());
  TMainForm &form = Form();
  AddAccount(QStringLiteral("Fake"), server.Port());
  form.showAtStart();
  // QPointer turns null when the dialog is destroyed, which is how the test learns that the window
  // has closed itself.
  QPointer<TdlgSynchronize> sync;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !(sync = form.findChild<TdlgSynchronize *>()).isNull(); }, 5000));
  EXPECT_TRUE(sync->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync.isNull(); }, 10000));
  // CheckOnStart was not stored, so its default applies and the first check runs. Both scripted
  // messages in the list show that it followed the synchronisation.
  ASSERT_TRUE(QTest::qWaitFor([this] { return m_engine->MessageModel()->rowCount() == 2; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return m_engine->IsIdle(); }, 10000));
}

// Options opens on the page asked for, holds the timed checks while it is open, and applies
// what OK confirms: a Check without accounts asks for the Mail Boxes page.
TEST_F(TMainFormCommandsTest, OptionsPauseTheTimerAndApplyOnOK)
{
  // No check at start, but timed checks on: the timer can then be watched without a running check
  // in the way.
  Store(QStringLiteral("CheckOnStart"), 0);
  Store(QStringLiteral("AutoCheck"), 1);
  TMainForm &form = Form();
  // The account keeps the wizard away. It is not checked with the others, so nothing has to listen
  // on its port.
  AddAccount(QStringLiteral("Home"), 1, false);
  form.showAtStart();
  ASSERT_TRUE(QTest::qWaitFor([this] { return m_engine->CheckTimerActive(); }, 5000));

  form.OpenOptions(TdlgOptions::pgBlackList);
  auto *dialog = form.findChild<TdlgOptions *>();
  ASSERT_NE(dialog, nullptr);
  // The page constant passed above must match the order of the tabs, where the Black List page has
  // index 4.
  EXPECT_EQ(dialog->findChild<QTabWidget *>(QStringLiteral("pgOptions"))->currentIndex(), 4);
  EXPECT_FALSE(m_engine->CheckTimerActive());
  // The dialog is still open, so this call must not create another one.
  form.OpenOptions(0);
  EXPECT_EQ(form.findChildren<TdlgOptions *>().size(), 1) << "never a second one";

  dialog->findChild<QCheckBox *>(QStringLiteral("cbShowLog"))->setChecked(true);
  // Switching timed checks off here is why the timer stays stopped after OK, although closing
  // Options would otherwise let it run again.
  dialog->findChild<QCheckBox *>(QStringLiteral("cbAutoCheck"))->setChecked(false);
  dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
  EXPECT_FALSE(m_engine->CheckTimerActive());
  EXPECT_EQ(Registry().readNumber(QStringLiteral("ShowLog")), 1) << "saved on OK";
  auto *pages = form.findChild<QTabWidget *>(QStringLiteral("pgMain"));
  EXPECT_TRUE(
      pages->isTabVisible(pages->indexOf(form.findChild<QWidget *>(QStringLiteral("tsLog")))));

  // Cancel lets the timer run again as it did.
  Settings().AutoCheck = true;
  // The setting changed in memory does not start the timer by itself. This call does, so that
  // Cancel has a running timer to return to.
  m_engine->ResumeCheckTimer();
  ASSERT_TRUE(m_engine->CheckTimerActive());
  // The closed dialog can live on for a moment. It has to be gone first, or the search below could
  // find it instead of the new one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.findChild<TdlgOptions *>() == nullptr; }, 5000));
  form.OpenOptions(0);
  ASSERT_NE(form.findChild<TdlgOptions *>(), nullptr);
  // Opening Options stops the timer again, so the last check shows that Cancel restarted it.
  EXPECT_FALSE(m_engine->CheckTimerActive());
  form.findChild<TdlgOptions *>()->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
  EXPECT_TRUE(m_engine->CheckTimerActive());
}

// Timed checks of two mailboxes on a real server: the notification lists both and the tray
// hint counts them; a check the user starts notifies nothing.
TEST_F(TMainFormCommandsTest, TimedCheckOfTwoMailboxesNotifies)
{
  QString skip;
  // If the server cannot be started, the pointer is null and skip holds the reason, so the test is
  // skipped and does not fail.
  const auto server = DovecotServer::StartForSuite(
      [](DovecotServer &dovecot) {
        dovecot.AddUser(QStringLiteral("home"), QStringLiteral("home-pw"));
        dovecot.AddUser(QStringLiteral("work"), QStringLiteral("work-pw"));
        // Three messages for home and two for work, which gives the numbers in the hints below.
        for (const char *user : {"home", "home", "home", "work", "work"})
          dovecot.AddMessage(QLatin1String(user), "From: a@example.org\nSubject: hello\n\nbody\n");
      },
      skip);
  if (!server)
    GTEST_SKIP() << skip.toStdString();
  Store(QStringLiteral("CheckOnStart"), 0);
  TMainForm &form = Form();
  AddAccount(QStringLiteral("Home"), server->Port(), true, QStringLiteral("home"),
             QStringLiteral("home-pw"));
  form.showAtStart();
  // Before any notice the tray shows the window's title, so a different tip means that a notice
  // has come.
  const QString caption = form.windowTitle();
  EXPECT_EQ(form.trayIcon()->toolTip(), caption);

  m_engine->TimedCheck();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return form.trayIcon()->toolTip() != caption && m_engine->IsIdle(); }, 20000));
  EXPECT_EQ(form.trayIcon()->toolTip(),
            QStringLiteral("You have new mail: 3 messages in 1 box(es)."));

  // Seen messages are known by UIDL alone, and the server's UIDLs hold the second in which
  // a mailbox was first opened: the second mailbox is opened a second later, so that its
  // UIDLs differ from the first one's.
  QTest::qWait(1100);
  // Home was checked above and its three messages are known by now, so only the two of Work are
  // new to the next check.
  AddAccount(QStringLiteral("Work"), server->Port(), true, QStringLiteral("work"),
             QStringLiteral("work-pw"));
  m_engine->TimedCheck();
  // The notice of the second check joins the one still showing.
  const QString hint = QStringLiteral("You have new mail: 5 messages in 2 box(es).");
  // The first notice still counts, so the hint has 3 + 2 = 5 messages in 2 mailboxes, not just the
  // two new ones.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return form.trayIcon()->toolTip() == hint && m_engine->IsIdle(); }, 20000))
      << form.trayIcon()->toolTip().toStdString();
  auto *balloon = form.findChild<QTimer *>(QStringLiteral("tmBalloon"));
  EXPECT_TRUE(balloon->isActive());
  EXPECT_EQ(balloon->interval(), 11000);

  // The timer still runs for the timed notice. Once it is stopped here, finding it active later
  // could only mean a new notice.
  balloon->stop();
  // A new message gives the next check something to report, so that silence cannot come from a
  // lack of new mail.
  server->AddMessage(QStringLiteral("home"), "From: a@example.org\nSubject: more\n\nbody\n");
  m_engine->CheckAll();
  ASSERT_TRUE(QTest::qWaitFor([this] { return m_engine->IsIdle(); }, 20000));
  QTest::qWait(100); // a notification would come through a posted call
  EXPECT_FALSE(balloon->isActive()) << "a check started by the user notifies nothing";
  // The list holds 3 + 2 + 1 = 6 messages, so the check did find the new one and still notified
  // nothing.
  EXPECT_EQ(m_engine->MessageModel()->rowCount(), 6);
}

} // namespace
