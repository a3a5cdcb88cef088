#include "engine/core/EngineFixture.h"
#include "message/QtPrinters.h"
#include "support/DovecotServer.h"
#include "ui/TMainForm.h"
#include "ui/app/TdlgMailBoxAdvanced.h"
#include "ui/options/ModalWindows.h"
#include "ui/options/TdlgWizard.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// The subjects of the messages the server keeps for the user, read from its maildir.
QStringList StoredSubjects(const DovecotServer &server, const QString &user)
{
  QStringList subjects;
  for (const char *folder : {"cur", "new"}) {
    QDir maildir(server.Folder() + QStringLiteral("/mail/%1/Maildir/").arg(user) +
                 QLatin1String(folder));
    for (const QFileInfo &file : maildir.entryInfoList(QDir::Files)) {
      QFile message(file.filePath());
      if (!message.open(QIODevice::ReadOnly))
        continue;
      while (!message.atEnd()) {
        const QByteArray line = message.readLine().trimmed();
        if (line.startsWith("Subject: "))
          subjects.append(QString::fromUtf8(line.mid(9)));
      }
    }
  }
  subjects.sort();
  return subjects;
}

// The main window over its engine against a real server, worked only through the window:
// toolbar buttons, clicks on the list and keys.
class MainWindowDovecotTest : public testing::Test
{
protected:
  using TRole = TMessageLists::TRole;
  static constexpr int kWaitMs = EngineFixture::kWaitMs;

  void SetUp() override { QFile::remove(Registry().fileName()); }
  void TearDown() override
  {
    form.reset();
    engine.reset();
    Settings() = TSettings{};
    QFile::remove(Registry().fileName());
  }

  // The window over a fresh engine with one account on the server, shown as at a start.
  void Open(const DovecotServer &server, const QString &user, const QString &password)
  {
    Registry registry;
    registry.writeNumber(QStringLiteral("CheckOnStart"), 0); // the test clicks Check itself
    registry.sync();
    engine =
        std::make_unique<TCheckEngine>(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
    engine->SetPasswordStore(&passwords);
    form = std::make_unique<TMainForm>(*engine, QStringList{QStringLiteral("vantrel")});
    engine->SetPrompt(&prompt); // scripted answers instead of the window's message boxes
    TMailbox account;
    account.Name = QStringLiteral("Dovecot");
    account.Host = QStringLiteral("127.0.0.1");
    account.User = user;
    account.Pass = password;
    account.ServerPort = server.Port();
    account.AutoCheck = true;
    QString error;
    ASSERT_FALSE(engine->AddAccount(account, &error).isEmpty()) << error.toStdString();
    form->resize(1200, 600);
    form->showAtStart(); // with an account there is no first-run mailbox dialog
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    list = form->findChild<QTableView *>(QStringLiteral("lvMessageList"));
    ASSERT_NE(list, nullptr);
  }

  // Clicks the toolbar button of the action and waits until the engine has done its work.
  void ClickAndWait(const char *action)
  {
    auto *toolbar = form->findChild<QToolBar *>(QStringLiteral("Toolbar"));
    auto *button = qobject_cast<QToolButton *>(
        toolbar->widgetForAction(form->findChild<QAction *>(QLatin1String(action))));
    ASSERT_NE(button, nullptr) << action;
    ASSERT_TRUE(button->isEnabled()) << action;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return engine->IsIdle(); }, kWaitMs))
        << action << " never ended";
  }

  // The subjects as the list shows them, top to bottom.
  QStringList ListedSubjects() const
  {
    QStringList subjects;
    for (int row = 0; row < list->model()->rowCount(); ++row)
      subjects.append(list->model()->index(row, TMailItem::colSubject).data().toString());
    return subjects;
  }

  QModelIndex Listed(const QString &subject) const
  {
    return list->model()->index(int(ListedSubjects().indexOf(subject)), TMailItem::colSubject);
  }

  QTemporaryDir data;
  TScriptedPrompt prompt;
  PasswordStore passwords{std::make_unique<TMemoryKeyring>()};
  std::unique_ptr<TCheckEngine> engine;
  std::unique_ptr<TMainForm> form;
  QTableView *list = nullptr;
};

TEST_F(MainWindowDovecotTest, CheckMarkWithDelAndEraseRemovesTheMessageFromListAndServer)
{
  const QString user = QStringLiteral("reader");
  const QStringList delivered = {"Invoice March", "Lunch on Friday", "Win a prize now"};
  QString skip;
  const auto server = DovecotServer::StartForSuite(
      [&](DovecotServer &dovecot) {
        dovecot.AddUser(user, QStringLiteral("reader-pw"));
        for (const QString &subject : delivered)
          dovecot.AddMessage(user, "From: Sender <sender@example.org>\nTo: reader@example.org\n"
                                   "Subject: " +
                                       subject.toUtf8() + "\n\nHello.\n");
      },
      skip);
  if (!server)
    GTEST_SKIP() << skip.toStdString();
  ASSERT_EQ(StoredSubjects(*server, user), delivered);
  ASSERT_NO_FATAL_FAILURE(Open(*server, user, QStringLiteral("reader-pw")));
  ASSERT_EQ(list->model()->rowCount(), 0);

  ClickAndWait("tbCheck");
  QStringList listed = ListedSubjects();
  listed.sort();
  ASSERT_EQ(listed, delivered) << server->LogText().toStdString();

  // The user clicks the offer and presses Del: it is marked, nothing else is.
  const QString spam = QStringLiteral("Win a prize now");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(Listed(spam)).center());
  ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
  QTest::keyClick(list, Qt::Key_Delete);
  for (const QString &subject : delivered)
    EXPECT_EQ(Listed(subject).data(TRole::MarkedRole).toBool(), subject == spam)
        << subject.toStdString();
  EXPECT_TRUE(prompt.Asked.isEmpty()) << "an undecided message is marked without a question";

  // Erase Marked asks once; Yes erases the marked message alone, in the list and on the server.
  ClickAndWait("tbEraseMarked");
  EXPECT_EQ(prompt.Asked.size(), 1);
  const QStringList kept = {"Invoice March", "Lunch on Friday"};
  listed = ListedSubjects();
  listed.sort();
  EXPECT_EQ(listed, kept);
  EXPECT_EQ(engine->MarkedCount(), 0);
  EXPECT_FALSE(form->findChild<QAction *>(QStringLiteral("tbEraseMarked"))->isEnabled());
  EXPECT_EQ(StoredSubjects(*server, user), kept) << server->LogText().toStdString();
}

// A newcomer: fresh settings, the program starts, the wizard takes the account, and the check
// that follows lists the mailbox's messages.
TEST_F(MainWindowDovecotTest, TheWizardLeadsANewUserToAWorkingCheck)
{
  const QString user = QStringLiteral("newcomer");
  const QStringList delivered = {"Getting started", "Welcome aboard"};
  QString skip;
  const auto server = DovecotServer::StartForSuite(
      [&](DovecotServer &dovecot) {
        dovecot.AddUser(user, QStringLiteral("newcomer-pw"));
        for (const QString &subject : delivered)
          dovecot.AddMessage(user, "From: Team <team@example.org>\nTo: newcomer@example.org\n"
                                   "Subject: " +
                                       subject.toUtf8() + "\n\nHello.\n");
      },
      skip);
  if (!server)
    GTEST_SKIP() << skip.toStdString();
  engine =
      std::make_unique<TCheckEngine>(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
  engine->SetPasswordStore(&passwords);
  form = std::make_unique<TMainForm>(*engine, QStringList{QStringLiteral("vantrel")});
  engine->SetPrompt(&prompt);
  form->resize(1200, 600);
  form->showAtStart();
  TdlgWizard *wizard = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (wizard = form->findChild<TdlgWizard *>()) && wizard->isVisible(); }, kWaitMs));

  const auto type = [wizard](const char *field, const QString &text) {
    auto *edit = wizard->findChild<QLineEdit *>(QLatin1String(field));
    edit->setFocus();
    QTest::keyClicks(edit, text);
  };
  auto *next = wizard->findChild<QPushButton *>(QStringLiteral("btnNext"));
  type("edtName", QStringLiteral("My mail"));
  QTest::mouseClick(next, Qt::LeftButton);
  type("edtHost", QStringLiteral("127.0.0.1"));
  type("edtUser", user);
  type("edtPass", QStringLiteral("newcomer-pw"));
  // The test server listens on a port of its own: Advanced, "Other".
  const quint16 port = server->Port();
  OnNextModal<TdlgMailBoxAdvanced>([port](TdlgMailBoxAdvanced *advanced) {
    advanced->findChild<QComboBox *>(QStringLiteral("cbPort"))->setCurrentIndex(2);
    advanced->findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QString::number(port));
    advanced->accept();
  });
  QTest::mouseClick(wizard->findChild<QPushButton *>(QStringLiteral("btnAdvanced")),
                    Qt::LeftButton);
  ASSERT_EQ(next->text(), QStringLiteral("Finish"));
  QTest::mouseClick(next, Qt::LeftButton);

  list = form->findChild<QTableView *>(QStringLiteral("lvMessageList"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return list->model()->rowCount() == 2 && engine->IsIdle(); },
                              kWaitMs))
      << server->LogText().toStdString();
  QStringList listed = ListedSubjects();
  listed.sort();
  EXPECT_EQ(listed, delivered);
  EXPECT_EQ(engine->AccountNames(), QStringList({"My mail"}));
  EXPECT_EQ(engine->RuleCount(), 2) << "the White List and Black List rules";
}

} // namespace
