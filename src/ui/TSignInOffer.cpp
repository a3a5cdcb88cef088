/*
 * Turns the engine's report of a failed sign-in into a question, then a browser sign-in, then a
 * stored token and a new check. Control runs from the queued signal through OnSignInNeeded to
 * OnFinished, which is reached from the Finished signal or directly when Start fails. One offer is
 * handled at a time, and reports that arrive meanwhile are dropped.
 */
#include "ui/TSignInOffer.h"

#include "engine/TOAuth2SignIn.h"
#include "engine/core/TCheckEngine.h"
#include "engine/core/TPrompt.h"

#include <QDesktopServices>
#include <QUrl>

TSignInOffer::TSignInOffer(TCheckEngine &engine, TPrompt &prompt, QObject *parent)
    : QObject(parent), m_engine(engine), m_prompt(prompt)
{
  // Queued: the question waits in a loop of its own, which must not run inside the engine's
  // handling of the failure.
  connect(&m_engine, &TCheckEngine::SignInNeeded, this, &TSignInOffer::OnSignInNeeded,
          Qt::QueuedConnection);
}

TSignInOffer::~TSignInOffer() = default;

void TSignInOffer::OnSignInNeeded(const QString &accountName, const QString &text)
{
  // The question runs an event loop that can deliver another report, which m_asking turns away;
  // m_signIn does the same during the browser part.
  if (m_asking || m_signIn || m_declined.contains(accountName))
    return;
  const std::optional<TMailbox> account = m_engine.Account(accountName);
  if (!account)
    return;
  m_asking = true;
  const bool again = m_prompt.AskYesNo(
      QStringLiteral("Sign in"),
      text + QStringLiteral("\n\nSign in to %1 again now? The provider's page opens in your "
                            "browser.")
                 .arg(accountName));
  m_asking = false;
  if (!again) {
    m_declined.insert(accountName);
    return;
  }
  m_signIn = new TOAuth2SignIn(*account, this);
  connect(m_signIn, &TOAuth2SignIn::AuthorizationUrlReady, this,
          [](const QUrl &url) { QDesktopServices::openUrl(url); });
  connect(
      m_signIn, &TOAuth2SignIn::Finished, this,
      [this, accountName](bool ok, const QString &error) { OnFinished(accountName, ok, error); });
  QString error;
  if (!m_signIn->Start(&error))
    OnFinished(accountName, false, error);
}

void TSignInOffer::OnFinished(const QString &accountName, bool ok, const QString &error)
{
  // Clearing the member first lets a later report make a new offer. The object may be the sender
  // of the signal being handled, so it is deleted later, and its tokens can still be read below.
  TOAuth2SignIn *signIn = m_signIn;
  m_signIn = nullptr;
  if (signIn)
    signIn->deleteLater();
  QString storeError;
  if (ok && signIn &&
      m_engine.StoreSignIn(accountName, signIn->RefreshToken(), signIn->AccessToken(),
                           signIn->Expiry(), &storeError)) {
    m_engine.CheckAccount(int(m_engine.AccountNames().indexOf(accountName)));
    return;
  }
  // A token that could not be stored ends here too, with ok true and the reason in storeError.
  m_declined.insert(accountName);
  m_prompt.ShowNotice(QStringLiteral("Sign in"),
                      QStringLiteral("The sign-in to %1 did not complete: %2")
                          .arg(accountName, ok ? storeError : error));
}
