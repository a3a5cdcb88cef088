/*
 * Edits one mail account, with either a password or an OAuth2 sign-in. m_mailbox is the working
 * copy: it holds the values without a widget here, such as the port, and takes in the results of
 * the advanced dialog and of a sign-in. SetMailbox fills the widgets from it, and Mailbox lays the
 * widgets' contents over a copy to give the result. The OAuth2 fields are built in code, and their
 * group box decides which of the two logins the result carries. Neither child dialogs nor the
 * sign-in block, so their results arrive through signals.
 */
#include "ui/app/TdlgMailbox.h"

#include "ui/app/TdlgMailBoxAdvanced.h"

#include "ui_TdlgMailbox.h"

#include "app/OAuth2Providers.h"
#include "engine/TOAuth2SignIn.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TdlgMailbox::TdlgMailbox(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::dlgMailbox>())
{
  ui->setupUi(this);
  m_mailbox.AutoCheck = true;
  connect(ui->btnAdvanced, &QPushButton::clicked, this, &TdlgMailbox::btnAdvancedClick);
  CreateOAuth2Fields();
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  lblStatus->hide();
  // This must follow CreateOAuth2Fields, which moves the buttons down; the status line then gets
  // the row below them.
  ui->layoutMain->addWidget(lblStatus, ui->layoutMain->rowCount(), 0, 1, -1);
  connect(ui->edtPass, &QLineEdit::textChanged, this, &TdlgMailbox::UpdateStatus);
}

// May be called before or after SetMailbox, as both bring the status line up to date.
void TdlgMailbox::SetKeyringAvailable(bool available)
{
  m_keyringAvailable = available;
  UpdateStatus();
}

void TdlgMailbox::UpdateStatus()
{
  // The warning appears only if a typed password would really end up in the settings file: no
  // keyring, no PassCommand, and a field that is not empty.
  const bool inSettings =
      !m_keyringAvailable && m_mailbox.PassCommand.isEmpty() && !ui->edtPass->text().isEmpty();
  lblStatus->setText(inSettings ? tr("No keyring answers: the password will be kept in the "
                                     "settings file, only lightly encoded, not encrypted.")
                                : QString());
  lblStatus->setVisible(inSettings);
}

TdlgMailbox::~TdlgMailbox() = default;

void TdlgMailbox::SetMailbox(const TMailbox &mailbox)
{
  // This comes first because the calls below read m_mailbox: UpdateStatus its PassCommand, and
  // ShowProvider the addresses of a provider that is not a preset.
  m_mailbox = mailbox;
  ui->edtName->setText(mailbox.Name);
  ui->edtHost->setText(mailbox.Host);
  ui->edtUser->setText(mailbox.User);
  ui->edtPass->setText(mailbox.Pass);
  ui->cbAutoCheck->setChecked(mailbox.AutoCheck);
  SetOAuth2Fields(mailbox);
  UpdateStatus();
}

TMailbox TdlgMailbox::Mailbox() const
{
  // Starting from the working copy carries over what has no field here, such as the port, the
  // security flags and the refresh token.
  TMailbox mailbox = m_mailbox;
  mailbox.Name = ui->edtName->text();
  mailbox.Host = ui->edtHost->text();
  mailbox.User = ui->edtUser->text();
  mailbox.Pass = ui->edtPass->text();
  mailbox.AutoCheck = ui->cbAutoCheck->isChecked();
  GetOAuth2Fields(mailbox);
  return mailbox;
}

// Returning without calling QDialog::accept keeps the dialog open with everything the user typed.
void TdlgMailbox::accept()
{
  // As typed: a name of spaces is a name.
  if (ui->edtName->text().isEmpty() || ui->edtHost->text().isEmpty() ||
      ui->edtUser->text().isEmpty()) {
    // open(), not exec(): the dialog stays responsive to its own event loop and to tests.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"),
                                tr("Mailbox Name, Server and User parameters cannot be empty. "
                                   "Please fill this fields before clicking of the OK button"),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  if (gbOAuth2->isChecked()) {
    // The check runs on the values as they would be saved, already trimmed; an empty answer means
    // nothing is missing.
    const QString missing = OAuth2Providers::MissingValue(Mailbox());
    if (!missing.isEmpty()) {
      auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), missing,
                                  QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
      return;
    }
  }
  QDialog::accept();
}

// --- OAuth2 sign-in ---

void TdlgMailbox::CreateOAuth2Fields()
{
  gbOAuth2 = new QGroupBox(tr("Sign in with OAuth2 (no password)"), this);
  gbOAuth2->setObjectName(QStringLiteral("gbOAuth2"));
  gbOAuth2->setCheckable(true);
  gbOAuth2->setChecked(false);
  // The fields show only while the option is ticked: most accounts log in with a password.
  auto *fields = new QWidget(gbOAuth2);
  fields->setObjectName(QStringLiteral("wOAuth2Fields"));
  fields->setVisible(false);
  auto *groupLayout = new QVBoxLayout(gbOAuth2);
  groupLayout->addWidget(fields);
  auto *form = new QFormLayout(fields);
  form->setContentsMargins(0, 0, 0, 0);
  // Each caption is named after its field ("lbl" for "edt"), so that language files reach it.
  const auto caption = [&](const char *field, const QString &text, QWidget *buddy) {
    auto *label = new QLabel(text, fields);
    // The first three letters are replaced: "edtTokenUrl" gives "lblTokenUrl".
    label->setObjectName(QStringLiteral("lbl") + QLatin1String(field).mid(3));
    label->setBuddy(buddy);
    form->addRow(label, buddy);
  };
  const auto field = [&](const char *name, const QString &label) {
    auto *edit = new QLineEdit(fields);
    edit->setObjectName(QLatin1String(name));
    caption(name, label, edit);
    return edit;
  };
  cbProvider = new QComboBox(fields);
  cbProvider->setObjectName(QStringLiteral("cbProvider"));
  // Each item carries its provider key as data, by which ShowProvider and GetOAuth2Fields find the
  // preset again.
  for (const TOAuth2Endpoints &preset : OAuth2Providers::Presets())
    cbProvider->addItem(preset.Caption, preset.Provider);
  cbProvider->addItem(tr("Other provider"), OAuth2Providers::Custom);
  // The extra letter makes a three-letter prefix, so the label becomes "lblProvider"; "cbProvider"
  // would give "lblrovider".
  caption("cbxProvider", tr("Pro&vider:"), cbProvider);
  edtAuthorizationUrl = field("edtAuthorizationUrl", tr("Authorization URL:"));
  edtTokenUrl = field("edtTokenUrl", tr("Token URL:"));
  edtScope = field("edtScope", tr("Scope:"));
  edtClientId = field("edtClientId", tr("&Client ID:"));
  edtClientId->setPlaceholderText(tr("the ID of the application you registered"));
  edtClientSecret = field("edtClientSecret", tr("Client secret (optional):"));
  edtClientSecret->setEchoMode(QLineEdit::Password);
  btnSignIn = new QPushButton(tr("&Sign in..."), fields);
  btnSignIn->setObjectName(QStringLiteral("btnSignIn"));
  lblSignIn = new QLabel(fields);
  lblSignIn->setObjectName(QStringLiteral("lblSignIn"));
  lblSignIn->setWordWrap(true);
  auto *row = new QHBoxLayout;
  row->addWidget(btnSignIn);
  row->addWidget(lblSignIn, 1);
  form->addRow(row);
  // Above the buttons, which move down a row.
  ui->layoutMain->removeItem(ui->layoutButtons);
  // A grid does not lose rows when an item is removed, so both go into new rows: with a count of
  // 6, the group takes row 6 and the buttons row 7.
  const int nextRow = ui->layoutMain->rowCount();
  ui->layoutMain->addWidget(gbOAuth2, nextRow, 0, 1, -1);
  ui->layoutMain->addLayout(ui->layoutButtons, nextRow + 1, 0, 1, -1);
  connect(cbProvider, &QComboBox::currentIndexChanged, this, &TdlgMailbox::ShowProvider);
  connect(btnSignIn, &QPushButton::clicked, this, &TdlgMailbox::btnSignInClick);
  // The password is not used by an account that signs in.
  connect(gbOAuth2, &QGroupBox::toggled, ui->edtPass, &QWidget::setDisabled);
  gbOAuth2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // Set by hand because toggled does not fire for the unticked state the box starts in.
  gbOAuth2->setFlat(true);
  connect(gbOAuth2, &QGroupBox::toggled, this, [this, fields, groupLayout](bool on) {
    fields->setVisible(on);
    gbOAuth2->setFlat(!on);
    groupLayout->setContentsMargins(on ? QMargins(9, 9, 9, 9) : QMargins());
    // Once the layout took the change in: the dialog shrinks back around the hidden fields.
    QTimer::singleShot(0, this, [this] { resize(width(), sizeHint().height()); });
  });
  // The combo box was filled before its signal was connected, so the first provider's values are
  // put in here, once all the fields exist.
  ShowProvider();
}

// A preset shows its own values, which the user cannot change; another provider's are typed.
void TdlgMailbox::ShowProvider()
{
  // The "Other provider" entry has no preset, so the lookup gives null and the fields become
  // editable.
  const TOAuth2Endpoints *preset =
      OAuth2Providers::FindPreset(cbProvider->currentData().toString());
  for (QLineEdit *edit : {edtAuthorizationUrl, edtTokenUrl, edtScope})
    edit->setReadOnly(preset != nullptr);
  if (preset) {
    edtAuthorizationUrl->setText(preset->AuthorizationUrl);
    edtTokenUrl->setText(preset->TokenUrl);
    edtScope->setText(preset->Scope);
  } else {
    edtAuthorizationUrl->setText(m_mailbox.OAuth2AuthorizationUrl);
    edtTokenUrl->setText(m_mailbox.OAuth2TokenUrl);
    edtScope->setText(m_mailbox.OAuth2Scope);
  }
}

void TdlgMailbox::SetOAuth2Fields(const TMailbox &mailbox)
{
  gbOAuth2->setChecked(mailbox.UsesOAuth2());
  // An empty or unknown provider is not found and selects the first entry.
  const int index = cbProvider->findData(mailbox.OAuth2Provider.toLower());
  cbProvider->setCurrentIndex(index >= 0 ? index : 0);
  // Called directly because setCurrentIndex sends no signal when the index stays the same, and the
  // addresses may still differ.
  ShowProvider();
  edtClientId->setText(mailbox.OAuth2ClientId);
  edtClientSecret->setText(mailbox.OAuth2ClientSecret);
  lblSignIn->setText(mailbox.RefreshToken.isEmpty() ? tr("Not signed in yet.") : tr("Signed in."));
}

void TdlgMailbox::GetOAuth2Fields(TMailbox &mailbox) const
{
  // Without a provider and a refresh token the result is a password account. The client ID and
  // addresses from the working copy are left in place.
  if (!gbOAuth2->isChecked()) {
    mailbox.OAuth2Provider.clear();
    mailbox.RefreshToken.clear();
    return;
  }
  // The two logins exclude each other, so an account that signs in carries no password.
  mailbox.Pass.clear();
  mailbox.OAuth2Provider = cbProvider->currentData().toString();
  // A preset is stored by its key alone, with the addresses left empty; only another provider's
  // addresses are written out.
  const bool custom = OAuth2Providers::FindPreset(mailbox.OAuth2Provider) == nullptr;
  mailbox.OAuth2AuthorizationUrl = custom ? edtAuthorizationUrl->text().trimmed() : QString();
  mailbox.OAuth2TokenUrl = custom ? edtTokenUrl->text().trimmed() : QString();
  mailbox.OAuth2Scope = custom ? edtScope->text().trimmed() : QString();
  // Blanks around a pasted ID are dropped, while the secret below is taken exactly as typed.
  mailbox.OAuth2ClientId = edtClientId->text().trimmed();
  mailbox.OAuth2ClientSecret = edtClientSecret->text();
}

void TdlgMailbox::btnSignInClick()
{
  // One sign-in runs at a time. It works on the fields as they are at the click, and later edits
  // do not reach it.
  if (m_signIn)
    return;
  m_signIn = new TOAuth2SignIn(Mailbox(), this);
  connect(m_signIn, &TOAuth2SignIn::AuthorizationUrlReady, this,
          [](const QUrl &url) { QDesktopServices::openUrl(url); });
  connect(m_signIn, &TOAuth2SignIn::Finished, this, &TdlgMailbox::SignInFinished);
  QString error;
  // A failed start takes the same way out as a failed sign-in, so the object is released and the
  // error shown in one place.
  if (!m_signIn->Start(&error)) {
    SignInFinished(false, error);
    return;
  }
  btnSignIn->setEnabled(false);
  lblSignIn->setText(tr("Waiting for the sign-in in your browser..."));
}

// Needs a live m_signIn, and leaves it null so that the button can start another attempt.
void TdlgMailbox::SignInFinished(bool ok, const QString &error)
{
  if (ok) {
    // Kept with the edited values: saving the account stores it where passwords go.
    m_mailbox.RefreshToken = m_signIn->RefreshToken();
    // The provider and client values are taken over along with the token.
    GetOAuth2Fields(m_mailbox);
  }
  // This can run inside the object's own Finished signal, so it must not be deleted on the spot.
  m_signIn->deleteLater();
  m_signIn = nullptr;
  btnSignIn->setEnabled(true);
  lblSignIn->setText(ok ? tr("Signed in.") : error);
}

void TdlgMailbox::btnAdvancedClick()
{
  // The dialog is created at the first click and then reused. SetValues reloads it each time, so
  // edits the user cancelled do not come back.
  if (!m_dlgAdvanced) {
    m_dlgAdvanced = new TdlgMailBoxAdvanced(this);
    connect(m_dlgAdvanced, &QDialog::accepted, this, &TdlgMailbox::dlgAdvancedAccepted);
  }
  m_dlgAdvanced->SetValues(m_mailbox.AuthType, m_mailbox.ServerPort, m_mailbox.UseSSL,
                           m_mailbox.UseSTLS);
  m_dlgAdvanced->open();
}

// Runs on OK only. The values stay in the working copy and reach the caller through Mailbox.
void TdlgMailbox::dlgAdvancedAccepted()
{
  m_mailbox.AuthType = m_dlgAdvanced->AuthType();
  m_mailbox.ServerPort = m_dlgAdvanced->ServerPort();
  m_mailbox.UseSSL = m_dlgAdvanced->UseSSL();
  m_mailbox.UseSTLS = m_dlgAdvanced->UseSTLS();
}
