#pragma once

#include "engine/TCommandItem.h"
#include "engine/TOAuth2Tokens.h"
#include "engine/TPop3Client.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TMailbox;
class TMailItem;
class TCommandManager;
class TSessionHost;

// The POP3 session of one mailbox. Despite the name it is no thread: it lives on the GUI
// thread and moves through its states as its client reports finished requests. Three kinds
// of connection run through it: a check (login, LIST, UIDL, then queued TOPs and QUIT), an
// erase (login, STAT, LIST, UIDL 1, UIDL, queued DELEs and QUIT) and a read of more lines
// (login, queued TOPs, QUIT). Between connections it stays idle with what it found, so the
// listed entries keep their session.
class TPOP3Thread : public QObject
{
  Q_OBJECT
public:
  // Where the session's dialogue stands. The numbers appear in the debug log and stay stable.
  enum class TState : int {
    Idle = 0,                // no connection, or the last one ended well
    Connecting = 1,          // check: waiting for the greeting
    UserSent = 2,            // check: USER sent
    PassSent = 3,            // check: PASS or APOP sent
    ListSent = 4,            // check: LIST sent
    UidlSent = 5,            // check: UIDL sent
    Commands = 6,            // running the queued commands
    EraseConnecting = 8,     // erase: waiting for the greeting
    EraseUserSent = 9,       // erase: USER sent
    ErasePassSent = 10,      // erase: PASS or APOP sent
    EraseStatSent = 11,      // erase: STAT sent
    EraseListSent = 12,      // erase: LIST sent
    EraseUidlOneSent = 13,   // erase: UIDL 1 sent
    QuitSent = 14,           // QUIT sent
    Failed = 15,             // the connection ended with an error (Failure() says which)
    Cancelled = 16,          // the user cancelled
    ReadMoreConnecting = 17, // read more: waiting for the greeting
    ReadMoreUserSent = 18,   // read more: USER sent
    StlsSent = 19,           // STLS sent after the greeting of any of the three connections
  };

  // What the session's connections are for; it outlives a connection and decides how its
  // listings are taken and how its close is handled.
  enum class TPhase : int {
    // A check: LIST and UIDL fill the session, and its close reopens the seen table. A read
    // of more lines whose text has arrived ends like this too.
    Check,
    // Between connections after a check (or a read of more lines) that ended well.
    Checked,
    // An erase, until its UIDL listing has queued the deletions of the marked messages. A
    // check that finds the mailbox empty ends like an erase too: its entries are gone.
    Erase,
    // An erase that listed the UIDLs and queued its QUIT, or ended before: the server's
    // message numbers are no longer those of the entries.
    Erased,
    // A read of more lines of one entry, until its text arrived.
    ReadMore,
    // A read of the messages the viewed-messages line hides; its close ends like a check's.
    ShowAll,
  };

  TPOP3Thread(TMailbox &mailbox, TCommandManager &commands, TSessionHost &host,
              QObject *parent = nullptr);
  ~TPOP3Thread() override;

  // Starts the first check of the account: configures the client and connects.
  void Start(bool onlyNew);
  // Starts a timed check of a session that checked before: it forgets the previous listing
  // and looks for new messages only.
  void StartTimedCheck();
  // Logs in again to delete the marked messages (queued once the UIDLs are listed).
  void StartErase();
  // Logs in again to read more lines of one of the session's entries.
  void StartReadMore(TMailItem &entry, int lines);
  // Queues the reads of the messages 1 to last that the viewed-messages line hides: next on
  // the open connection, or for a new one. True when a new connection is needed; the caller
  // opens it with StartShowAll once the client is free.
  bool QueueHiddenReads(int last);
  // Connects for the reads QueueHiddenReads queued.
  void StartShowAll();
  // Marks the session cancelled by the user and drops its connection.
  void Cancel();

  // Carries out a queue item the queue has just taken off for this session.
  void Perform(TCommandItem item);
  // Puts a read or deletion on the wire ahead of its turn (pipelining); the session's own
  // state changes only when the queue performs the item.
  bool SendAhead(const TCommandItem &item);
  // The queue dropped items of this kind (nullopt: all): the one being performed goes too.
  void CommandsRemoved(std::optional<int> kind);

  // Whether a timed check may log in now: a server that named a LOGIN-DELAY refuses logins
  // that come sooner after the previous one. Writes the reason to the log when not.
  bool TimedCheckAllowed(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
  // The text of the session's progress row.
  QString StatusText() const;

  // Why the last connection failed; Origin None when it did not. A connection dropped on
  // purpose (cancel, erase) may end with a failure while the state is not Failed.
  const TPop3Failure &Failure() const { return m_client->Failure(); }
  bool HasFailed() const { return m_client->Failure().Failed(); }

  // An erase ran to its answered QUIT (its deletions took effect).
  bool EraseCompleted() const;
  // Reading more lines by number would be unsafe: an erase renumbered the server's messages
  // (a read of more lines that failed leaves the same doubt).
  bool ReadMoreBlocked() const { return m_phase == TPhase::Erased || m_phase == TPhase::ReadMore; }
  // The item being performed is a QUIT.
  bool Quitting() const;

  // Seen-message tracking, fed by the host while the UIDLs arrive.
  void NoteSeen(int msgNum, bool seen);
  // The viewed-messages line for the messages before the first unseen one is in place.
  void ViewedLineShown() { m_firstUnseen = 0; }
  // A marked entry was erased from the server.
  void EntryErased(qint64 size);

  TPop3Client &Client() { return *m_client; }
  const TPop3Client &Client() const { return *m_client; }
  TMailbox &Mailbox() const { return *m_mailbox; }

  // Marked UIDLs are kept sorted, without duplicates, compared without case.
  void MarkUidl(const QString &uidl);
  bool IsMarkedUidl(const QString &uidl) const;
  const QStringList &MarkedUIDLs() const { return m_markedUidls; }
  void ClearMarkedUidls() { m_markedUidls.clear(); }

  // Turns the text of one message head (its lines, each followed by CR LF) into an entry of
  // this session. Unset, the session keeps the texts in RawMessages.
  std::function<void(TPOP3Thread &, const QByteArray &)> ParseMessage;
  // Where an account that signs in with OAuth2 gets its access token (renew: the last one was
  // refused). Unset, such an account cannot log in.
  std::function<void(const TMailbox &, bool renew, TOAuth2Tokens::TDone)> AccessTokens;
  // The last login failed because only a new OAuth2 sign-in by the user can help.
  bool SignInNeeded() const { return m_signInNeeded; }

  TState State() const { return m_state; }
  TPhase Phase() const { return m_phase; }
  const QString &Name() const { return m_name; }
  const QString &AccountGUID() const { return m_accountGuid; }
  int MessageCount() const { return m_messageCount; }
  int CurrentMessage() const { return m_currentMessage; }
  // The message being received: its lines so far, each ending in CR LF.
  const QByteArray &MessageText() const { return m_messageText; }
  const QList<qint64> &Sizes() const { return m_sizes; } // one per LIST line; -1: no number
  qint64 TotalSize() const { return m_totalSize; }
  const QStringList &ServerUIDLs() const { return m_serverUidls; } // i: message i + 1
  // The item being performed; null when none is (or the queue dropped it).
  const TCommandItem *CurrentCommand() const
  {
    return m_currentCommand ? &*m_currentCommand : nullptr;
  }
  // The entries read by this session; the check run adds and removes them.
  std::vector<std::unique_ptr<TMailItem>> &Messages() { return m_messages; }
  const QList<QByteArray> &RawMessages() const { return m_rawMessages; }
  bool Deleting() const { return m_deleting; }
  int FirstUnseen() const { return m_firstUnseen; }
  int LastSeen() const { return m_lastSeen; }
  bool OnlyNew() const { return m_onlyNew; }
  bool ClosedAfterQuit() const { return m_closedAfterQuit; }
  int ToLoad() const { return m_toLoad; }
  // When this session last logged in, and the LOGIN-DELAY (seconds) its server named then.
  const QDateTime &LastLogin() const { return m_lastLogin; }
  int LoginDelay() const { return m_loginDelay; }

private:
  void Connect(TState connectingState);
  void ConfigureClient();
  void Log(const QString &text) const;
  bool NeedsStartTls() const;
  void SecureOrLogin();
  void Login(TState connectingState);
  void LoginWithToken(bool renew);
  void SendToken(TPop3Client::TSaslMechanism mechanism, const TAccessTokenAnswer &answer);
  bool RetryWithRenewedToken(TPop3Client::TRequest request);
  void Fail();
  void PostProcess();
  void ProgressChanged();
  void PerformRead(const TCommandItem &item);
  int ReadNumber(const TCommandItem &item) const;
  int ReadLines(const TCommandItem &item) const;
  void EndOfListing();
  void QueueReads(int first, int last);

  void OnDisplayLine(const QString &line);
  void OnRequestDone(TPop3Client::TRequest request, bool ok);
  void OnRequestSucceeded();
  void OnMessageBegin();
  void OnMessageLine();
  void OnMessageLines();
  void OnMessageEnd();
  void OnListLine();
  void OnListEnd();
  void OnUidlLine();
  void OnUidlEnd();
  void OnStateChange();
  void OnSessionConnected(int error);
  void OnSessionClosed();

  std::unique_ptr<TPop3Client> m_client;
  TMailbox *m_mailbox;
  TCommandManager &m_commands;
  TSessionHost &m_host;
  QStringList m_markedUidls;
  TState m_stlsReturnState = TState::Connecting;
  bool m_postProcessQueued = false;

  TState m_state = TState::Idle;
  TPhase m_phase = TPhase::Check;
  int m_messageCount = -1;
  int m_currentMessage = -1;
  QByteArray m_messageText;
  QList<qint64> m_sizes;
  qint64 m_totalSize = 0;
  QStringList m_serverUidls;
  QString m_name;
  std::optional<TCommandItem> m_currentCommand;
  std::vector<std::unique_ptr<TMailItem>> m_messages;
  QList<QByteArray> m_rawMessages;
  bool m_deleting = false;
  int m_firstUnseen = 0;
  int m_lastSeen = 0;
  bool m_onlyNew = false;
  bool m_closedAfterQuit = false;
  QString m_accountGuid;
  int m_toLoad = 0;
  QDateTime m_lastLogin;
  int m_loginDelay = 0;
  quint64 m_tokenRequest = 0;  // answers to an earlier request are stale
  bool m_tokenRenewed = false; // this login already asked for a renewed token
  bool m_signInNeeded = false;
};
