#pragma once

#include "app/MailboxList.h"
#include "engine/TCommandManager.h"
#include "engine/TPOP3Thread.h"
#include "engine/TSessionHost.h"
#include "engine/core/TProgressRow.h"
#include "message/TCharsetDecoder.h"
#include "message/TMailItem.h"
#include "message/TMessageLists.h"
#include "rules/TRuleEvaluator.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class PasswordStore;
class TPOP3Thread;
class TPrompt;

// The widget-free heart of the program: it owns the accounts, the POP3 sessions, the command
// queue, the rules, the two message lists, the charset decoder and the tables, and runs the
// checks, the erases and the reads of more lines. The main window only shows what it holds
// (progress rows, status-bar texts, command states) and forwards the user's commands; the
// headless run drives the very same object from a terminal.
//
// Every step that the network drives arrives as a queued call on the event loop, so no
// handler ever waits for a server and one slow mailbox never holds up another.
class TCheckEngine : public QObject, public TSessionHost
{
  Q_OBJECT
public:
  explicit TCheckEngine(const QString &applicationDataFolder, QObject *parent = nullptr);
  ~TCheckEngine() override;

  // Start-up: the accounts from the settings, the rule files, the tables.
  void LoadAccounts(PasswordStore *passwords);
  void LoadRules();
  bool OpenTables();

  // Questions go here; without one every question is answered No and notices are dropped.
  void SetPrompt(TPrompt *prompt) { m_prompt = prompt; }

  // --- the engine's queued handlers ---
  void WmDestroyThread();
  void WmRunCommand(TPOP3Thread *session);
  // Refreshes the row at index, or rebuilds the whole progress list for a negative index.
  void WmUpdateProgress(int rowIndex);
  // Checks every account; skipSync 1 goes straight to the check.
  void WMCheck(int skipSync);
  void WmTimedCheck();
  void WmNewMail();
  void WmCheckCommand();

  // --- commands ---
  void CheckOneAccount(int accountIndex);
  void Cancel();
  // Cancels one session's connection (Cancel does this for each busy session).
  void CancelSession(TPOP3Thread &session);
  void tbEraseMarkedClick();
  void tbLoadNextLinesClick(TMailItem *selected);
  void pmShowAllMessages(TMailItem *viewedLine);
  void pmSwitchOff();
  // A mark given or taken by the user: the entry's UIDL joins or leaves its session's set.
  void SetEntryMark(TMailItem *entry, bool marked);

  // Posts a handler to the event loop, as the sessions and timers do.
  void PostCheck(int skipSync);
  void PostCheckCommand();

  // --- what the window shows ---
  QString StatusConnectionsText() const;
  QString StatusToLoadText() const;
  QString StatusBytesText() const;
  bool EraseMarkedEnabled() const { return m_eraseMarkedEnabled; }
  bool OptionsEnabled() const { return m_optionsEnabled; }
  bool CancelEnabled() const { return !m_optionsEnabled; }
  // No session connecting or connected, and nothing left to post-process.
  bool IsIdle() const;
  bool IsBusy() const;
  TPOP3Thread *SessionOf(const TMailbox &account) const;

  // New-mail results of timed checks: account name and number of new messages. The
  // notification empties them.
  QList<QPair<QString, int>> TakeNewMailNotices();

  MailboxList Mailboxes;
  std::vector<std::unique_ptr<TPOP3Thread>> Sessions;
  std::vector<TProgressRow> ProgressRows;
  int ConnectionCount = 0;
  int TickCounter = 0;
  qint64 BytesReceived = 0;
  qint64 BytesSent = 0;
  qint64 NewsBytes = 0;

  TCommandManager Commands;
  TRulesList Rules;
  TMessageLists Lists;
  TCharsetDecoder Decoder;
  TTables Tables;
  TRuleEvaluator Evaluator;
  QTimer tmCheck;
  // Off for a run that must end when its check is over (the headless check).
  bool TimedChecksAllowed = true;
  // Told of each entry a check adds, once it is parsed and classified.
  std::function<void(const TMailItem &entry)> EntryParsed;
  // For a run with better use for the moment its check ends (the headless check): the seen
  // records wait in memory, and those of messages gone from the server stay in the table,
  // until it calls WriteDeferredSeen (at the latest when the engine goes), not as each
  // session ends.
  bool DeferSeenWrites = false;
  void WriteDeferredSeen();

Q_SIGNALS:
  void SessionStarted(TPOP3Thread *session);
  void ProgressListRebuilt();
  void ProgressRowChanged(int rowIndex);
  void StatusBarChanged();
  void CommandStatesChanged();
  // The engine has nothing left to do (emitted each time it gets there).
  void BecameIdle();
  void NewMail();
  void EntryTextUpdated(TMailItem *entry);
  void PreviewCleared();
  void ShowProgressPage();
  void ShowPreviewPage();
  void SelectFirstEntry();
  void HideToTrayRequested();
  void RestoreRequested();
  void OpenMailboxOptionsRequested();
  void TrayHintChanged(const QString &hint);
  // The server accepted the QUIT of an erase: these entries are gone from it and the lists.
  void MessagesErased(const QString &accountName, const QList<const TMailItem *> &entries);

protected:
  // TSessionHost
  void QueuePostProcessing(TPOP3Thread &session) override;
  void UpdateProgress(TPOP3Thread &session) override;
  void AddTraffic(TPop3Client &client) override;
  void ConnectionClosed(TPOP3Thread &session) override;
  void UpdateCommandStates() override;
  bool IsListed(const TPOP3Thread &session) const override;
  void ResetTrayHint() override;
  void UidlReceived(TPOP3Thread &session, int msgNum, const QString &uidl) override;
  TReadChoice ChooseMessagesToRead(TPOP3Thread &session) override;
  void UidlListEnded(TPOP3Thread &session) override;
  void SaveSeenList(TPOP3Thread &session) override;
  void ReopenSeenTable() override;
  void EntryUpdated(TPOP3Thread &session, TMailItem &entry) override;

private:
  bool Ask(const QString &caption, const QString &text);
  void Notice(const QString &caption, const QString &text);

  void StartSession(TMailbox &account, bool onlyNew);
  void ReplacePreviousSessions(const TMailbox &account, const TPOP3Thread *replacement);
  void FreeSession(TPOP3Thread *session);
  void ReuseSession(TPOP3Thread &session);
  void ParseMessage(TPOP3Thread &session, const QByteArray &text);
  void EndOfSession(TPOP3Thread *session);
  void CountConnection(TPOP3Thread &session);
  void RunWhenClientFree(TPOP3Thread &session, std::function<void()> start);

  static int ViewedNumber(const TPOP3Thread &session);
  void RemoveVanishedEntries(TPOP3Thread &session);
  void AdjustViewedLine(TPOP3Thread &session);
  TMailItem *ViewedLineOf(const TPOP3Thread &session) const;

  void StartErase(TPOP3Thread &session);
  void EraseResult(TPOP3Thread &session);
  void RecordDeleted(const TPOP3Thread &session, const TMailItem &entry);
  void MarkedUidlChanged(TMailItem &entry, bool marked);

  int RowOf(const TPOP3Thread *session) const;
  void FillRow(TProgressRow &row) const;
  void FlushProgress();
  void ScheduleStatusBar();
  void OnCheckTimer();

  QString m_applicationDataFolder;
  TPrompt *m_prompt = nullptr;
  QList<TPOP3Thread *> m_postProcessing;
  QList<QPair<QString, int>> m_newMailNotices;
  QList<TPOP3Thread *> m_dirtyRows;
  // Sessions whose connection was opened and has not reported its close yet.
  QSet<const TPOP3Thread *> m_openSessions;
  // Connections to start as soon as the session's previous one has closed.
  QHash<TPOP3Thread *, std::function<void()>> m_afterClose;
  // Account names with the UIDLs their server listed, waiting for WriteDeferredSeen.
  QList<QPair<QString, QStringList>> m_deferredSeenCleanups;
  bool m_progressFlushPosted = false;
  bool m_statusBarPosted = false;
  bool m_eraseMarkedEnabled = false;
  bool m_optionsEnabled = true;
};
