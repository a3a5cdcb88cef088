#pragma once

#include "engine/TPop3Client.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TMailbox;
class TMailItem;
class TCommandItem;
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
  // The status of the session; the numbers are shown in the debug log and kept stable.
  enum TState : int {
    ssIdle = 0,
    ssConnecting = 1,          // check: waiting for the greeting
    ssUserSent = 2,            // check: USER sent
    ssPassSent = 3,            // check: PASS or APOP sent
    ssListSent = 4,            // check: LIST sent
    ssUidlSent = 5,            // check: UIDL sent
    ssCommands = 6,            // running the queued commands
    ssEraseConnecting = 8,     // erase: waiting for the greeting
    ssEraseUserSent = 9,       // erase: USER sent
    ssErasePassSent = 10,      // erase: PASS or APOP sent
    ssEraseStatSent = 11,      // erase: STAT sent
    ssEraseListSent = 12,      // erase: LIST sent
    ssEraseUidlOneSent = 13,   // erase: UIDL 1 sent
    ssQuitSent = 14,           // QUIT sent
    ssFailed = 15,             // the connection ended with an error
    ssCancelled = 16,          // the user cancelled
    ssReadMoreConnecting = 17, // read more: waiting for the greeting
    ssReadMoreUserSent = 18,   // read more: USER sent
    ssStlsSent = 19,           // STLS sent after the greeting of any of the three connections
  };

  // Row of the message string table for the STLS step; until a language table carries it,
  // the English text below is shown.
  static constexpr int kStlsStatusRow = 135;

  TPOP3Thread(TMailbox &mailbox, TCommandManager &commands, TSessionHost &host,
              QObject *parent = nullptr);
  ~TPOP3Thread() override;

  // Starts a check of the account: configures the client and connects.
  void Start(bool onlyNew);
  // Connects again for the connection kind of the given connecting state (check, erase or
  // read more); the caller has set the phase and anything else that kind needs.
  void Reconnect(int connectingState);
  // Carries out a queue item the queue has just started for this session.
  void Perform(TCommandItem &item);
  // Puts a read or deletion on the wire ahead of its turn (pipelining); the session's own
  // state changes only when the queue performs the item.
  bool SendAhead(const TCommandItem &item);
  // Whether a timed check may log in now: a server that named a LOGIN-DELAY refuses logins
  // that come sooner after the previous one. Writes the reason to the log when not.
  bool TimedCheckAllowed(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
  // The text of the session's progress row.
  QString StatusText() const;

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

  int State = ssIdle;
  int MessageCount = -1;
  int CurrentMessage = -1;
  QByteArray MessageText; // the message being received: its lines so far, each ending in CR LF
  QList<qint64> Sizes; // one per LIST line; -1 where the size was not a number
  qint64 TotalSize = 0;
  QStringList ServerUIDLs; // entry i is the UIDL of message i + 1
  QString Name;
  TCommandItem *CurrentCommand = nullptr;
  std::vector<std::unique_ptr<TMailItem>> Messages;
  QList<QByteArray> RawMessages;
  int Phase = 0;
  bool Deleting = false;
  int FirstUnseen = 0;
  int LastSeen = 0;
  bool OnlyNew = false;
  bool ClosedAfterQuit = false;
  QString AccountGUID;
  int ToLoad = 0;
  // When this session last logged in, and the LOGIN-DELAY (seconds) its server named then.
  QDateTime LastLogin;
  int LoginDelay = 0;

private:
  void ConfigureClient();
  void Log(const QString &text) const;
  bool NeedsStartTls() const;
  void SecureOrLogin();
  void Login(int connectingState);
  void PostProcess();
  void ProgressChanged();
  void PerformRead(const TCommandItem &item);
  int ReadNumber(const TCommandItem &item) const;
  int ReadLines(const TCommandItem &item) const;
  void EndOfListing();
  void QueueReads(int first, int last);

  void OnDisplayLine(const QString &line);
  void OnRequestDone(TPop3Client::TRequest request, int error);
  void OnRequestFailed(int error);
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
  int m_stlsReturnState = ssConnecting;
  bool m_postProcessQueued = false;
};
