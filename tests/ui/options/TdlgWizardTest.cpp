/*
 * Walks through the first-run wizard by its own buttons and checks which account, rules and
 * settings it leaves in the engine. The wizard is shown without exec(), so clicks and key presses
 * return to the test, and only windows opened on top of it need an answer scheduled beforehand.
 * The number of pages depends on whether an address book with contacts is found, so a test that
 * wants one has to prepare it before Open(). Finishing, cancelling and closing all end with the
 * two list rules in place, but only finishing adds an account.
 */
#include "ui/options/TdlgWizard.h"
#include "app/AddressBook.h"
#include "engine/core/EngineFixture.h"
#include "ui/app/TdlgMailBoxAdvanced.h"
#include "ui/options/ModalWindows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace
{

// The first-run wizard over a started engine with no account and no rule.
class TdlgWizardTest : public testing::Test
{
protected:
  // Makes sure there is no rule at the start, so the counts of 2 checked later can come only from
  // the wizard.
  void SetUp() override
  {
    QFile::remove(Registry().fileName());
    engine =
        std::make_unique<TCheckEngine>(data.path() + QLatin1Char('/'), TCheckEngine::TUse::Window);
    engine->SetPasswordStore(&passwords);
    ASSERT_TRUE(engine->Start());
    ASSERT_EQ(engine->RuleCount(), 0);
  }
  void TearDown() override
  {
    // The wizard was built on a reference to the engine, so it has to go before the engine does.
    wizard.reset();
    engine.reset();
    Settings() = TSettings{};
    QFile::remove(Registry().fileName());
  }

  // An address book with one contact, where the reader looks for it.
  bool UseAddressBookWithAContact()
  {
    const QString file = data.filePath(QStringLiteral("contacts.vcf"));
    QFile vcard(file);
    if (!vcard.open(QIODevice::WriteOnly))
      return false;
    vcard.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\nEMAIL:ann@example.org\r\n"
                "END:VCARD\r\n");
    // Closing writes out the buffered text, so the file is complete when the reader opens it
    // below.
    vcard.close();
    // The path goes into the registry and is synced before the reader is asked. The result tells
    // whether the contact is really found, so a test can stop early if not.
    Registry registry;
    registry.writeString(QStringLiteral("AddressBookFile"), file);
    registry.sync();
    return AddressBookHasContacts(AddressBookPath());
  }

  // Makes a new wizard and shows it without blocking. Anything the wizard looks at while it is
  // built, such as the address book or WABSync, must be set before this call.
  TdlgWizard &Open()
  {
    wizard = std::make_unique<TdlgWizard>(*engine);
    wizard->show();
    return *wizard;
  }

  // Needs Open() first, as it searches the current wizard. Fields on pages that are not showing
  // are found too.
  template <class T> T *Child(const char *name) const
  {
    T *child = wizard->findChild<T *>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  void Type(const char *field, const QString &text) const
  {
    // setText() emits the change signal at once, so the state of Next can be checked on the next
    // line.
    Child<QLineEdit>(field)->setText(text);
  }
  QPushButton *Next() const { return Child<QPushButton>("btnNext"); }
  QPushButton *Back() const { return Child<QPushButton>("btnBack"); }
  // Gives the object name of the page in front, so the tests do not depend on page numbers.
  QString Shown() const { return Child<QStackedWidget>("pgWizard")->currentWidget()->objectName(); }
  void FillServer() const
  {
    Type("edtHost", QStringLiteral("pop.example.org"));
    Type("edtUser", QStringLiteral("ann"));
    Type("edtPass", QStringLiteral("secret"));
  }
  // The order matters on destruction, which runs from the last member to the first: wizard,
  // engine, password store, folder.
  QTemporaryDir data;
  PasswordStore passwords{std::make_unique<TMemoryKeyring>()};
  std::unique_ptr<TCheckEngine> engine;
  std::unique_ptr<TdlgWizard> wizard;
};

TEST_F(TdlgWizardTest, WithoutContactsTwoPagesMakeTheAccount)
{
  // Starts from a value other than 3, so the change that opening the wizard makes can be seen.
  Settings().WABSync = 0;
  TdlgWizard &dialog = Open();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Initial setup"));
  EXPECT_EQ(dialog.PageCount(), 2);
  EXPECT_EQ(Settings().WABSync, 3) << "nothing to synchronise with";
  EXPECT_EQ(Shown(), QStringLiteral("First"));
  EXPECT_FALSE(Next()->isEnabled());
  EXPECT_FALSE(Back()->isEnabled());

  // Next follows the name, trimmed.
  for (const auto &[typed, enabled] : {std::pair{"   ", false}, {"x", true}, {"", false}}) {
    // Three blanks leave Next disabled, "x" enables it and clearing the field disables it again.
    Type("edtName", QLatin1String(typed));
    EXPECT_EQ(Next()->isEnabled(), enabled) << '"' << typed << '"';
  }
  // The blanks around the name are there on purpose: they are ignored when deciding on Next but
  // kept in the stored name.
  Type("edtName", QStringLiteral("  Main Mailbox "));
  Next()->click();
  EXPECT_EQ(Shown(), QStringLiteral("Second"));
  EXPECT_EQ(Next()->text(), QStringLiteral("Finish"));
  EXPECT_TRUE(Back()->isEnabled());
  EXPECT_FALSE(Next()->isEnabled());
  // All three fields are needed.
  Type("edtHost", QStringLiteral("pop.example.org"));
  Type("edtUser", QStringLiteral("ann"));
  EXPECT_FALSE(Next()->isEnabled());
  // A password of one blank counts as missing, like a blank name.
  Type("edtPass", QStringLiteral(" "));
  EXPECT_FALSE(Next()->isEnabled());
  Type("edtPass", QStringLiteral("secret"));
  EXPECT_TRUE(Next()->isEnabled());

  // Back to the first page and on again.
  Back()->click();
  EXPECT_EQ(Shown(), QStringLiteral("First"));
  EXPECT_EQ(Next()->text(), QStringLiteral("Next >>"));
  EXPECT_TRUE(Next()->isEnabled());
  Next()->click();
  // The same button, now captioned Finish: the first click went to the second page, this one
  // closes the wizard.
  Next()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(engine->AccountNames(), QStringList({"  Main Mailbox "})) << "stored as typed";
  const TMailbox account = engine->AccountValues(0);
  EXPECT_EQ(account.Host, QStringLiteral("pop.example.org"));
  EXPECT_EQ(account.User, QStringLiteral("ann"));
  EXPECT_EQ(account.Pass, QStringLiteral("secret"));
  EXPECT_EQ(account.ServerPort, 110);
  EXPECT_FALSE(account.UseSSL);
  EXPECT_TRUE(account.AutoCheck);
  EXPECT_EQ(account.GUID.size(), 38);
  EXPECT_EQ(engine->RuleCount(), 2) << "the White List and Black List rules";
  EXPECT_EQ(Registry().readNumber(QStringLiteral("Mailboxes")), 1);
}

TEST_F(TdlgWizardTest, WithContactsTheThirdPageChoosesTheSynchronisation)
{
  // Has to come before Open(), since the page count is already 3 right after it.
  ASSERT_TRUE(UseAddressBookWithAContact());
  TdlgWizard &dialog = Open();
  EXPECT_EQ(dialog.PageCount(), 3);
  Type("edtName", QStringLiteral("Home"));
  Next()->click();
  // With three pages the second is no longer the last, so the caption stays "Next >>" where the
  // shorter wizard shows "Finish".
  EXPECT_EQ(Next()->text(), QStringLiteral("Next >>"));
  FillServer();
  Next()->click();
  EXPECT_EQ(Shown(), QStringLiteral("Third"));
  EXPECT_EQ(Next()->text(), QStringLiteral("Finish"));
  EXPECT_EQ(Child<QComboBox>("cbWABSynchronize")->currentText(), QStringLiteral("Once per day"));
  // Back from the last page keeps Next usable, with its usual caption.
  Back()->click();
  EXPECT_EQ(Shown(), QStringLiteral("Second"));
  EXPECT_TRUE(Next()->isEnabled());
  EXPECT_EQ(Next()->text(), QStringLiteral("Next >>"));
  Next()->click();
  // The position in the list is the stored value: entry 1 ends up as WABSync 1, in the settings
  // and in the registry.
  Child<QComboBox>("cbWABSynchronize")->setCurrentIndex(1);
  Next()->click();
  EXPECT_EQ(engine->AccountNames(), QStringList({"Home"}));
  EXPECT_EQ(Settings().WABSync, 1);
  EXPECT_EQ(Registry().readNumber(QStringLiteral("WABSync")), 1);
}

TEST_F(TdlgWizardTest, AdvancedSetsTheNewAccountsConnection)
{
  TdlgWizard &dialog = Open();
  Type("edtName", QStringLiteral("Secure"));
  Next()->click();
  FillServer();
  struct Case {
    int portItem;
    const char *port;
    int expected;
  };
  for (const Case &c : {Case{1, "", 995}, Case{2, "abc", 110}, Case{2, "1995", 1995}}) {
    // The case is captured by value, because the action runs later, from the event loop of the
    // window that btnAdvanced opens.
    OnNextModal<TdlgMailBoxAdvanced>([c](TdlgMailBoxAdvanced *advanced) {
      advanced->findChild<QComboBox *>(QStringLiteral("cbPort"))->setCurrentIndex(c.portItem);
      // Only item 2 takes its port from the text field, so the field is left alone for item 1.
      if (c.portItem == 2)
        advanced->findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QLatin1String(c.port));
      advanced->accept();
    });
    Child<QPushButton>("btnAdvanced")->click();
    // The window must be gone before the next round, or the next action could pick up the old one.
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr) << c.port;
  }
  Next()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // Each round overrides the one before, so the account gets the last port, 1995.
  EXPECT_EQ(engine->AccountValues(0).ServerPort, 1995);
}

TEST_F(TdlgWizardTest, CancelAsksAndStillAddsTheListRules)
{
  TdlgWizard &dialog = Open();
  Type("edtName", QStringLiteral("Home"));
  auto shown = std::make_shared<QList<TShownBox>>();
  AnswerNextBox(QMessageBox::No, shown);
  Child<QPushButton>("btnCancel")->click();
  EXPECT_TRUE(dialog.isVisible()) << "No goes on with the wizard";
  ASSERT_EQ(shown->size(), 1);
  EXPECT_TRUE(shown->at(0).Text.startsWith(QStringLiteral("Do you want to cancel the Wizard?")));
  // A bar in the message text would mean that a separator had reached the user.
  EXPECT_FALSE(shown->at(0).Text.contains(QLatin1Char('|')));
  EXPECT_EQ(engine->RuleCount(), 0);

  AnswerNextBox(QMessageBox::Yes);
  // Escape asks the same question as the Cancel button, so an answer is scheduled for it as well.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(engine->AccountNames().isEmpty());
  // The rules come only with the confirmed cancel; after No the count was still 0.
  EXPECT_EQ(engine->RuleCount(), 2);
}

TEST_F(TdlgWizardTest, TheCloseBoxClosesWithoutAQuestion)
{
  TdlgWizard &dialog = Open();
  // No answer is scheduled here, since closing must not open a box; the rules are still added.
  dialog.close(); // as the window's close box does
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(engine->RuleCount(), 2);
}

} // namespace
