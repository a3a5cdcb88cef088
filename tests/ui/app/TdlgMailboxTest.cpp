/*
 * Treats the mailbox dialog as a form over a TMailbox: SetMailbox fills it, the tests work its
 * controls, and Mailbox() gives the edited account back. They cover what OK refuses, the defaults
 * of a new account, the line about where a password is kept, the nested advanced dialog, and the
 * switch between password and OAuth2 sign-in. Values that a test leaves alone, such as the GUID,
 * must come back as they went in.
 */
#include "ui/app/TdlgMailbox.h"
#include "ui/app/TdlgMailBoxAdvanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Gives null when no line edit has that name. The callers use the result unchecked, so a renamed
// field crashes the test instead of failing it.
QLineEdit *edit(const QDialog &dialog, const char *name)
{
  return dialog.findChild<QLineEdit *>(QLatin1String(name));
}

TEST(TdlgMailbox, OKIsRefusedWhileARequiredFieldIsEmpty)
{
  struct Case {
    const char *name, *host, *user, *pass;
    bool accepted;
  } const cases[] = {
      {"", "pop.example.org", "me", "pw", false},
      {"Home", "", "me", "pw", false},
      {"Home", "pop.example.org", "", "pw", false},
      {"", "", "", "", false},
      {"Home", "pop.example.org", "me", "", true}, // a password may be empty
      {" ", " ", " ", "", true},                   // taken as typed, not trimmed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << '|' << c.host << '|' << c.user);
    // A new dialog for each case, so that a message box left by one case is not found in the next.
    TdlgMailbox dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mailbox settings"));
    edit(dialog, "edtName")->setText(QLatin1String(c.name));
    edit(dialog, "edtHost")->setText(QLatin1String(c.host));
    edit(dialog, "edtUser")->setText(QLatin1String(c.user));
    edit(dialog, "edtPass")->setText(QLatin1String(c.pass));
    // The spy has to exist before the click, as it counts only signals sent after it is made.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // open() shows the dialog and returns at once, where exec() would hold the test until the
    // dialog closed.
    dialog.open();
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(accepted.size(), c.accepted ? 1 : 0);
    // The error box is looked up as a child of the dialog. The click has returned while the box is
    // still visible, so the dialog must not wait for an answer to it.
    const auto *box = dialog.findChild<QMessageBox *>();
    // Ties the two outcomes together: a refusal always brings a box, and an accepted dialog has
    // none.
    ASSERT_EQ(box != nullptr, !c.accepted);
    if (box) {
      EXPECT_TRUE(box->isVisible());
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_TRUE(box->text().startsWith(
          QStringLiteral("Mailbox Name, Server and User parameters cannot be empty.")));
    }
  }
}

TEST(TdlgMailbox, ANewAccountStartsTickedBasicOn110)
{
  // SetMailbox is not called, so what follows are the dialog's own defaults.
  TdlgMailbox dialog;
  EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("cbAutoCheck"))->isChecked());
  EXPECT_EQ(edit(dialog, "edtPass")->echoMode(), QLineEdit::Password);
  const TMailbox values = dialog.Mailbox();
  EXPECT_TRUE(values.AutoCheck);
  EXPECT_EQ(values.AuthType, TMailbox::atBasic);
  EXPECT_EQ(values.ServerPort, 110);
  EXPECT_FALSE(values.UseSSL);
  EXPECT_FALSE(values.UseSTLS);
}

// Where a typed password will go is said only when it goes into the settings file.
TEST(TdlgMailbox, TheStatusLineTellsOfAPasswordKeptInTheSettings)
{
  // The line appears only when a password is typed, no keyring is available and no command
  // supplies the password. The first row meets all three conditions and each later row breaks one
  // of them.
  struct Case {
    bool keyring;
    const char *pass;
    const char *command;
    bool told;
  } const cases[] = {
      {false, "pw", "", true},
      {true, "pw", "", false},
      {false, "", "", false},
      {false, "pw", "pass show box", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyring << '|' << c.pass << '|' << c.command);
    TdlgMailbox dialog;
    TMailbox account;
    account.PassCommand = QLatin1String(c.command);
    dialog.SetMailbox(account);
    dialog.SetKeyringAvailable(c.keyring);
    // A child of a hidden window counts as not visible, so without this the first row would fail.
    dialog.show();
    // Typed last, so the status line has to follow changes of the password field and not just the
    // two setters.
    edit(dialog, "edtPass")->setText(QLatin1String(c.pass));
    const auto *status = dialog.findChild<QLabel *>(QStringLiteral("lblStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->isVisible(), c.told);
    EXPECT_EQ(status->text().contains(QStringLiteral("settings file")), c.told);
  }
}

TEST(TdlgMailbox, AdvancedValuesComeBackOnlyWithOK)
{
  // Filled with values that differ from the defaults, so that a lost field shows. The name holds
  // an apostrophe, double quotes and a non-ASCII letter, which must pass through unchanged.
  TMailbox account;
  account.Name = QStringLiteral("Mum's \"box\" \u00C5");
  account.Host = QStringLiteral("pop.example.org");
  account.User = QStringLiteral("me");
  account.AutoCheck = false;
  account.ServerPort = 1995;
  account.UseSSL = true;
  account.GUID = TMailbox::NewGUID();
  // Gives 64 hexadecimal digits.
  account.TrustedFingerprint = QStringLiteral("AB").repeated(32);
  TdlgMailbox dialog;
  dialog.SetMailbox(account);
  auto *btnAdvanced = dialog.findChild<QPushButton *>(QStringLiteral("btnAdvanced"));

  // The click returns with the advanced window still open, which lets the test work in it.
  btnAdvanced->click();
  auto *advanced = dialog.findChild<TdlgMailBoxAdvanced *>();
  ASSERT_NE(advanced, nullptr);
  ASSERT_TRUE(advanced->isVisible());
  EXPECT_EQ(advanced->ServerPort(), 1995);
  EXPECT_TRUE(advanced->UseSSL());
  // The list index is the same number as the authentication value; index 1 comes back as atAPOP
  // below.
  advanced->findChild<QComboBox *>(QStringLiteral("cbAuthType"))->setCurrentIndex(1);
  advanced->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
  // Cancel leaves the account as it was, although the list in the advanced window had been
  // changed.
  EXPECT_EQ(dialog.Mailbox().AuthType, TMailbox::atBasic);

  // The same advanced window is used again, so opening it must refill it. Otherwise the index 1
  // from the cancelled round would still be there.
  btnAdvanced->click();
  EXPECT_EQ(advanced->AuthType(), TMailbox::atBasic);
  advanced->findChild<QComboBox *>(QStringLiteral("cbAuthType"))->setCurrentIndex(1);
  // SSL was stored, so this click also has to clear it.
  QTest::mouseClick(advanced->findChild<QCheckBox *>(QStringLiteral("cbSTLS")), Qt::LeftButton);
  advanced->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();

  const TMailbox values = dialog.Mailbox();
  EXPECT_EQ(values.Name, account.Name);
  EXPECT_FALSE(values.AutoCheck);
  EXPECT_EQ(values.AuthType, TMailbox::atAPOP);
  // A port of the user's own stays put when STARTTLS replaces SSL.
  EXPECT_EQ(values.ServerPort, 1995);
  EXPECT_FALSE(values.UseSSL);
  EXPECT_TRUE(values.UseSTLS);
  // The test touches neither of these two values in the dialog; losing them would part the account
  // from its identity and its accepted certificate.
  EXPECT_EQ(values.GUID, account.GUID);
  EXPECT_EQ(values.TrustedFingerprint, account.TrustedFingerprint);
}

// A preset's endpoints are shown but never stored (the preset gives them); another
// provider's typed values are. An account that signs in keeps no password, and unticking the
// option turns it back into a password account.
TEST(TdlgMailbox, OAuth2ValuesFollowTheProviderAndReplaceThePassword)
{
  // A custom provider has no preset to supply its addresses, so the typed ones must be stored and
  // come back.
  TMailbox stored;
  stored.Name = QStringLiteral("Work");
  stored.Host = QStringLiteral("pop.example.org");
  stored.User = QStringLiteral("me@example.org");
  stored.OAuth2Provider = QStringLiteral("custom");
  stored.OAuth2AuthorizationUrl = QStringLiteral("https://id.example.org/authorize");
  stored.OAuth2TokenUrl = QStringLiteral("https://id.example.org/token");
  stored.OAuth2Scope = QStringLiteral("pop3 offline");
  stored.OAuth2ClientId = QStringLiteral("client-1");
  stored.RefreshToken = QStringLiteral("refresh-1");
  TdlgMailbox dialog;
  dialog.SetMailbox(stored);
  auto *group = dialog.findChild<QGroupBox *>(QStringLiteral("gbOAuth2"));
  auto *provider = dialog.findChild<QComboBox *>(QStringLiteral("cbProvider"));
  ASSERT_TRUE(group && provider);
  EXPECT_TRUE(group->isChecked());
  // An account that signs in through OAuth2 does not take a password, so the field is closed.
  EXPECT_FALSE(edit(dialog, "edtPass")->isEnabled());
  TMailbox values = dialog.Mailbox();
  EXPECT_EQ(values.OAuth2AuthorizationUrl, stored.OAuth2AuthorizationUrl);
  EXPECT_EQ(values.OAuth2Scope, stored.OAuth2Scope);
  EXPECT_EQ(values.RefreshToken, stored.RefreshToken);

  // Looked up by the stored code, not by the text shown, which may be translated.
  provider->setCurrentIndex(provider->findData(QStringLiteral("google")));
  EXPECT_TRUE(edit(dialog, "edtTokenUrl")->isReadOnly());
  // The field shows the preset's address, while the account read just below keeps it empty.
  EXPECT_TRUE(edit(dialog, "edtTokenUrl")->text().startsWith(QStringLiteral("https://")));
  values = dialog.Mailbox();
  EXPECT_EQ(values.OAuth2Provider, QStringLiteral("google"));
  EXPECT_TRUE(values.OAuth2TokenUrl.isEmpty());
  // The client ID belongs to the user, not to the preset, and survives the change of provider.
  EXPECT_EQ(values.OAuth2ClientId, QStringLiteral("client-1"));

  group->setChecked(false);
  EXPECT_TRUE(edit(dialog, "edtPass")->isEnabled());
  values = dialog.Mailbox();
  EXPECT_FALSE(values.UsesOAuth2());
  // The refresh token goes with the sign-in, so a password account does not carry a leftover one.
  EXPECT_TRUE(values.RefreshToken.isEmpty());
}

} // namespace
