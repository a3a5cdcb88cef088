#pragma once

#include "platform/TitledColumnsModel.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TPOP3Thread;

// The progress list: a row per session of the current run, with its mailbox, status, message
// count and total size. Rows are added, removed and changed one by one as sessions come, go
// and report, so a view keeps its selection and scroll position.
class TProgressModel : public TTitledColumnsModel<>
{
  Q_OBJECT
public:
  enum TColumn : int { colMailbox = 0, colStatus = 1, colMessages = 2, colTotalSize = 3 };
  enum TRole : int {
    FailedRole = Qt::UserRole + 1, // bool: the session ended with an error or was cancelled
    // QString: when the session failed because the server's certificate could not be
    // verified, the certificate's SHA-256 (upper-case hex, no separators); empty otherwise.
    // The mailbox column names the account to trust it for.
    CertificateFingerprintRole,
    CertificateReasonRole, // QString: why that certificate could not be verified
  };

  // What a row shows of its session, as the engine reads it.
  struct TStatus {
    QString Caption; // the mailbox's name
    QString Text;
    bool Failed = false;
    qint64 Messages = -1;           // negative: not known (yet)
    qint64 TotalSize = -1;          // negative: not known
    QString CertificateFingerprint; // a certificate that failed the session; empty: none
    QString CertificateReason;
  };
  using TStatusSource = std::function<TStatus(const TPOP3Thread &)>;

  explicit TProgressModel(TStatusSource statusOf, QObject *parent = nullptr);
  ~TProgressModel() override;

  // The rows become the given sessions, in their order: rows of sessions that are gone leave,
  // new sessions get a row at the end, and every row is refreshed.
  void SetSessions(const std::vector<TPOP3Thread *> &sessions);
  // The row of the mailbox named caption now shows session (a new check of the same account).
  void Rebind(const QString &caption, const TPOP3Thread *session);
  // Refreshes the session's row, when it has one.
  void Refresh(const TPOP3Thread *session);
  // Takes the session's row out.
  void Forget(const TPOP3Thread *session);
  bool HasRow(const TPOP3Thread *session) const { return RowOf(session) >= 0; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

private:
  struct TRow {
    const TPOP3Thread *Session = nullptr; // not owned
    QString Caption;
    QString Status;
    bool Failed = false;
    QString Messages;
    QString TotalSize;
    QString CertificateFingerprint;
    QString CertificateReason;
    // The numbers Messages and TotalSize show: they are formatted again only when these change.
    qint64 MessagesShown = -1;
    qint64 TotalSizeShown = -1;
  };

  int RowOf(const TPOP3Thread *session) const;
  void Fill(TRow &row) const;

  TStatusSource m_statusOf;
  std::vector<TRow> m_rows;
};
