/*
 * Turns a session that failed on its certificate into a yes/no question and hands a Yes to the
 * engine. Two paths lead to Ask: the engine's signal, which is dropped for a certificate already
 * declined, and OfferForRow, which ignores earlier refusals because the user asked for it. Both
 * share m_asking, so one question is open at a time. UpdateAction keeps the action in step with
 * the current row.
 */
#include "ui/TCertificateOffer.h"

#include "engine/TPop3Client.h"
#include "engine/core/TCheckEngine.h"
#include "engine/core/TProgressModel.h"
#include "engine/core/TPrompt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>

namespace
{
// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys. A
// refusal covers one certificate of one mailbox, so a new certificate is asked about again.
QString DeclinedKey(const QString &accountName, const QString &fingerprint)
{
  return accountName + QLatin1Char('\n') + fingerprint;
}
} // namespace

TCertificateOffer::TCertificateOffer(TCheckEngine &engine, QAbstractItemView &progressView,
                                     TPrompt &prompt, QObject *parent)
    : QObject(parent), m_engine(engine), m_view(progressView), m_prompt(prompt),
      m_trustAction(new QAction(QStringLiteral("Trust the server's certificate..."), &progressView))
{
  // Queued: the question waits in a loop of its own, which must not run inside the engine's
  // handling of the failure.
  connect(&m_engine, &TCheckEngine::CertificateNotTrusted, this,
          &TCertificateOffer::OnCertificateNotTrusted, Qt::QueuedConnection);
  connect(&m_view, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex &index) { OfferForRow(index.row()); });
  // The row's context menu lists the view's actions, so that others can add theirs.
  m_view.setContextMenuPolicy(Qt::ActionsContextMenu);
  m_view.addAction(m_trustAction);
  connect(m_trustAction, &QAction::triggered, this, [this] {
    if (m_view.currentIndex().isValid())
      OfferForRow(m_view.currentIndex().row());
  });
  // A view has a selection model only once it has a model, so the progress model must be set on
  // the view before this object is made; otherwise the action would not follow the current row.
  if (QItemSelectionModel *selection = m_view.selectionModel())
    connect(selection, &QItemSelectionModel::currentChanged, this,
            &TCertificateOffer::UpdateAction);
  // A session can fail while its row is already current: the data changes then, but the current
  // index does not.
  connect(m_engine.ProgressModel(), &QAbstractItemModel::dataChanged, this,
          &TCertificateOffer::UpdateAction);
  UpdateAction();
}

TCertificateOffer::~TCertificateOffer() = default;

// True means that the row had a certificate to offer, even when Ask returned at once because
// another question was open.
bool TCertificateOffer::OfferForRow(int row)
{
  const QAbstractItemModel &progress = *m_engine.ProgressModel();
  if (row < 0 || row >= progress.rowCount())
    return false;
  const QModelIndex mailbox = progress.index(row, TProgressModel::colMailbox);
  const QString fingerprint = mailbox.data(TProgressModel::CertificateFingerprintRole).toString();
  if (fingerprint.isEmpty())
    return false;
  Ask(mailbox.data().toString(), mailbox.data(TProgressModel::CertificateReasonRole).toString(),
      fingerprint);
  return true;
}

void TCertificateOffer::OnCertificateNotTrusted(const QString &accountName, const QString &reason,
                                                const QString &fingerprint)
{
  // A timed check fails again every few minutes: asked once, the question waits for the
  // user to ask for it from the session's row.
  if (!m_declined.contains(DeclinedKey(accountName, fingerprint)))
    Ask(accountName, reason, fingerprint);
}

void TCertificateOffer::Ask(const QString &accountName, const QString &reason,
                            const QString &fingerprint)
{
  // The question may run an event loop, in which a queued signal or a double click can arrive here
  // again. That second request is dropped, not kept for later.
  if (m_asking)
    return;
  m_asking = true;
  // The three texts go in with one call of arg, so a "%2" inside a mailbox name is not taken for a
  // marker.
  const QString question =
      QStringLiteral("Trust this certificate for mailbox %1?\n\n"
                     "The server's certificate could not be verified: %2\n\n"
                     "SHA-256 fingerprint:\n%3\n\n"
                     "Answer Yes only if this is the fingerprint of your server's certificate.")
          .arg(accountName, reason, TPop3Client::ReadableFingerprint(fingerprint));
  const bool trusted = m_prompt.AskYesNo(QStringLiteral("Server certificate"), question);
  m_asking = false;
  if (trusted) {
    // Forgetting an earlier refusal lets the same certificate be offered on its own again should
    // it fail later.
    m_declined.remove(DeclinedKey(accountName, fingerprint));
    m_engine.TrustCertificate(accountName, fingerprint);
  } else {
    m_declined.insert(DeclinedKey(accountName, fingerprint));
  }
}

void TCertificateOffer::UpdateAction()
{
  const QModelIndex current = m_view.currentIndex();
  // The current cell may be in another column, while the fingerprint is read from the mailbox
  // column.
  m_trustAction->setEnabled(current.isValid() &&
                            !current.siblingAtColumn(TProgressModel::colMailbox)
                                 .data(TProgressModel::CertificateFingerprintRole)
                                 .toString()
                                 .isEmpty());
}
