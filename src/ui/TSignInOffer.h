#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class TCheckEngine;
class TOAuth2SignIn;
class TPrompt;

// Offers a new OAuth2 sign-in for a mailbox whose session failed because its refresh token
// was revoked or has expired. Yes opens the provider's sign-in in the browser; once it
// returns, the new refresh token is stored and the mailbox checked again. No, or a failed
// sign-in, leaves the account as it was, and the offer does not come again on its own for
// that mailbox in this run (timed checks fail the same way every few minutes).
class TSignInOffer : public QObject
{
  Q_OBJECT
public:
  TSignInOffer(TCheckEngine &engine, TPrompt &prompt, QObject *parent = nullptr);
  ~TSignInOffer() override;

private:
  void OnSignInNeeded(const QString &accountName, const QString &text);
  void OnFinished(const QString &accountName, bool ok, const QString &error);

  TCheckEngine &m_engine;
  TPrompt &m_prompt;
  QPointer<TOAuth2SignIn> m_signIn; // the one sign-in running, if any
  QSet<QString> m_declined;
  bool m_asking = false;
};
