#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QAbstractItemView;
class QAction;
class TCheckEngine;
class TPrompt;

// Offers to trust a server certificate that could not be verified, for the mailbox whose
// session failed because of it. The offer comes when such a session fails, and again on
// request from the session's row of the progress list (double click, or the row's context
// menu). Yes stores the certificate's fingerprint in the account and checks the mailbox
// again; No leaves everything as it was, and that certificate is not offered for that mailbox
// again on its own in this run.
class TCertificateOffer : public QObject
{
  Q_OBJECT
public:
  // progressView shows the engine's progress model; prompt asks the question.
  TCertificateOffer(TCheckEngine &engine, QAbstractItemView &progressView, TPrompt &prompt,
                    QObject *parent = nullptr);
  ~TCertificateOffer() override;

  // Asks about the session in row of the progress list; false (nothing asked) when that
  // session did not fail for its certificate.
  bool OfferForRow(int row);

private:
  void OnCertificateNotTrusted(const QString &accountName, const QString &reason,
                               const QString &fingerprint);
  void Ask(const QString &accountName, const QString &reason, const QString &fingerprint);
  void UpdateAction();

  TCheckEngine &m_engine;
  QAbstractItemView &m_view;
  TPrompt &m_prompt;
  QAction *m_trustAction;
  QSet<QString> m_declined; // account name and fingerprint
  bool m_asking = false;
};
