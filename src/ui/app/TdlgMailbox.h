#pragma once

#include "app/TMailbox.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class dlgMailbox;
}
class TdlgMailBoxAdvanced;
class TOAuth2SignIn;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Edits one account. Empty for a new account (ticked for checking, basic login, port 110, no
// SSL); SetMailbox fills it from an existing one. Mailbox() gives the edited values.
// An account may sign in with OAuth2 instead of a password: a provider preset (its URLs and
// scope shown, not editable) or another provider's values, the user's client ID, and a
// sign-in that runs in the browser and leaves the refresh token in the edited values.
class TdlgMailbox : public QDialog
{
  Q_OBJECT

public:
  explicit TdlgMailbox(QWidget *parent = nullptr);
  ~TdlgMailbox() override;

  void SetMailbox(const TMailbox &mailbox);
  // The edited values; fields the dialog does not show (GUID, trusted certificate) are those
  // of the account given to SetMailbox.
  TMailbox Mailbox() const;

  // Whether a keyring answers. Without one, the status line says that a typed password will
  // be kept in the settings file, only lightly encoded (an account with a password command
  // keeps none).
  void SetKeyringAvailable(bool available);

  // Refuses to close while the name, the server or the account name is empty.
  void accept() override;

private:
  void btnAdvancedClick();
  void dlgAdvancedAccepted();
  void UpdateStatus();
  void CreateOAuth2Fields();
  void ShowProvider();
  void SetOAuth2Fields(const TMailbox &mailbox);
  void GetOAuth2Fields(TMailbox &mailbox) const;
  void btnSignInClick();
  void SignInFinished(bool ok, const QString &error);

  std::unique_ptr<Ui::dlgMailbox> ui;
  // The values the advanced dialog edits, kept here between its openings.
  TMailbox m_mailbox;
  TdlgMailBoxAdvanced *m_dlgAdvanced = nullptr;
  QLabel *lblStatus = nullptr;
  bool m_keyringAvailable = true;

  QGroupBox *gbOAuth2 = nullptr;
  QComboBox *cbProvider = nullptr;
  QLineEdit *edtAuthorizationUrl = nullptr;
  QLineEdit *edtTokenUrl = nullptr;
  QLineEdit *edtScope = nullptr;
  QLineEdit *edtClientId = nullptr;
  QLineEdit *edtClientSecret = nullptr;
  QPushButton *btnSignIn = nullptr;
  QLabel *lblSignIn = nullptr;
  TOAuth2SignIn *m_signIn = nullptr;
};
