#pragma once

#include "app/MailboxList.h"
#include "engine/TCommandManager.h"
#include "engine/TOAuth2Tokens.h"
#include "engine/TSessionHost.h"
#include "engine/core/TErasedMessage.h"
#include "message/AddWithParsing.h"
#include "message/TCharsetDecoder.h"
#include "message/TMessageLists.h"
#include "rules/TRuleEvaluator.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PasswordStore;
class QAbstractItemModel;
class TListTableModel;
class TMailbox;
class TPOP3Thread;
class TProgressModel;
class TPrompt;
class TSilenceWatch;

// The widget-free heart of the program and its one front. It owns the accounts, the POP3
// sessions, the command queue, the rules, the two message lists, the charset decoder and the
// tables, and runs the checks, the erases and the reads of more lines. Its clients (the main
// window and the command line) use only what is public here: the start-up, the commands, the
// two item models (the message list and the progress list), the texts and states the window
// shows, and the signals. Everything else is the engine's own.
//
// Every step that the network drives arrives as a queued call on the event loop, so no
// handler ever waits for a server and one slow mailbox never holds up another.
class TCheckEngine : public QObject, private TSessionHost
{
  Q_OBJECT
public:
  // How the engine is used: from the window, checking on a timer until the program ends, or
  // from a script, for one check (and perhaps an erase) whose end ends the run.
  enum class TUse { Window, Script };

  explicit TCheckEngine(const QString &applicationDataFolder, TUse use, QObject *parent = nullptr);
  ~TCheckEngine() override;

  // Where the accounts' passwords are kept; without one, the desktop keyring (with its
  // fallback to the settings).
  void SetPasswordStore(PasswordStore *passwords) { m_passwords = passwords; }
  // The one start-up of both clients: the settings, the message texts, the accounts, the rule
  // files and the tables. False when the tables cannot be opened; StartError() says why.
  bool Start();
  QString StartError() const { return m_startError; }
  // After a Start that went on with a warning the user must see (damaged tables replaced):
  // its text, also given to the prompt as a notice. A run from a script then ends in failure.
  QString StartWarning() const { return m_startWarning; }

  // Questions go here; without one every question is answered No and notices are logged.
  void SetPrompt(TPrompt *prompt) { m_prompt = prompt; }
  // A session whose server sends nothing for this long is cancelled and counts as failed;
  // 0 (the default) waits for as long as the user does.
  void SetSilenceLimitMs(int limitMs);
  // What entries keep of their messages' texts (all of them, for a window, by default).
  void SetTextKeeping(TTextKeeping texts) { m_texts = texts; }

  // --- accounts ---
  QStringList AccountNames() const;
  // Whether the account at index of AccountNames() takes part in checks of all accounts.
  bool AccountChecksWithAll(int accountIndex) const;
  // Only the named accounts take part in checks, for this run only (nothing is saved). False,
  // and nothing changes, when a name is unknown; unknownName then holds it.
  bool CheckOnly(const QStringList &names, QString *unknownName = nullptr);
  // Stores a new account as the options dialog would (a unique name, the password in the
  // keyring when one answers) and adds it to the accounts; returns its name, or an empty
  // text when it could not be stored, with the reason in error. passwordInSettings tells
  // whether no keyring answered, so that the password went into the settings file, only
  // lightly encoded.
  QString AddAccount(const TMailbox &values, QString *error = nullptr,
                     bool *passwordInSettings = nullptr);
  // Makes the server certificate with this SHA-256 (hex, any case, colons allowed) the one
  // the named account trusts although it cannot be verified, in memory and in the settings.
  // False, with the reason in error, for an unknown account, a malformed fingerprint or
  // settings that cannot be written.
  bool StoreTrustedFingerprint(const QString &accountName, const QString &fingerprint,
                               QString *error = nullptr);

  // --- address book synchronisation and the deleted e-mails log ---
  // Copies the address book (AddressBookPath()) into the White List on a worker thread; false,
  // and nothing starts, when a synchronisation is running already. startFlag: it runs because
  // the program started or a check is due, so a check follows its end when "WABSync" is 1 or
  // 2 (with 0 a check always follows). The schedules below start it themselves and then
  // announce it with AddressBookSyncStarted; a window that starts it calls this.
  bool StartAddressBookSync(bool startFlag);
  // Asks the worker to stop after the entry it is adding; what it added stays.
  void CancelAddressBookSync();
  bool AddressBookSyncRunning() const;
  // The start-up schedules of "WABSync": 1 synchronises at every start, 2 once per day (by
  // "LastDate"), which also starts the once-per-day timer. True when a synchronisation
  // started: the first check, if any, then follows its end instead of being started here.
  bool SyncAddressBookAtStart();
  // The first-run wizard synchronised just now: "once per day" need not run again today.
  void NoteAddressBookSyncedToday();
  // The day the schedules go by (the system date unless replaced).
  void SetTodaySource(std::function<QDate()> today);
  // The log of erased messages, filtered as the deleted e-mails window asks.
  QList<TDeletedMail> ReadDeletedMails(const TDeletedFilter &filter);
  bool ClearDeletedMails();
public Q_SLOTS:
  // The once-per-day timer: a new day since "LastDate" synchronises (no check follows).
  void DailyAddressBookSync();
Q_SIGNALS:
  // A schedule started a synchronisation: the window shows its progress.
  void AddressBookSyncStarted(bool startFlag);
  void AddressBookSyncProgress(int done, int total);
  // The worker has ended (done, cancelled or failed); its window closes.
  void AddressBookSyncEnded();
  // "WABSync" was set to Never because the address book holds no e-mail address.
  void AddressBookSyncSwitchedOff();

public:
  // --- options dialog and first-run wizard ---
  // A copy of the account at index of AccountNames() (password included).
  TMailbox AccountValues(int accountIndex) const;
  // Whether the account takes part in checks of all accounts; changed at once and saved.
  bool SetAccountChecksWithAll(int accountIndex, bool checksWithAll);
  // Stores the values into the account (its identity stays), makes the names unique and
  // moves the seen-message records of every renamed account along; then saves the accounts.
  // Returns the account's name as stored, or an empty text with the reason in error.
  QString EditAccount(int accountIndex, const TMailbox &values, QString *error = nullptr);
  // Whether a session of a check that has not ended yet belongs to the account.
  bool AccountInUse(int accountIndex) const;
  // Removes the account (and its keyring entry, and the entries of its last check from the
  // list) and saves the accounts. False, and nothing changes, while AccountInUse.
  bool DeleteAccount(int accountIndex, QString *error = nullptr);
  // Writes the accounts as they are in memory.
  bool SaveAccounts(QString *error = nullptr);
  // Whether the passwords go to a keyring (false once none answered).
  bool KeyringAvailable();
  // The timed checks wait while a dialog edits their settings. Pause returns whether the
  // timer was running; Resume lets it run again (with the interval in the settings) when
  // "AutoCheck" is on.
  bool PauseCheckTimer();
  void ResumeCheckTimer();
  bool CheckTimerActive() const { return tmCheck.isActive(); }
  // The White List or the Black List as an editable grid model (TListTableModel), owned here.
  TListTableModel *AddressListModel(TAddressList list);
  // The two rules that put the address lists to work, when there is no rule at all (not
  // written to a rule file). True when they were added.
  bool AddBuiltInListRulesIfNone();
  int RuleCount() const;
  // --- OAuth2 sign-in ---
  // The access tokens of the accounts that sign in with OAuth2; sessions get theirs here.
  TOAuth2Tokens &AccessTokens();
  // The stored account of that name (a copy), for a sign-in to start from; nullopt when none.
  std::optional<TMailbox> Account(const QString &accountName) const;
  // Keeps the refresh token of a finished sign-in for the named account, in memory and where
  // its password would be stored, and the access token that came with it. False, with the
  // reason in error, for an unknown account or settings that cannot be written.
  bool StoreSignIn(const QString &accountName, const QString &refreshToken,
                   const QString &accessToken, const QDateTime &expiry, QString *error = nullptr);
  // Puts a refresh token (a new one the provider gave) where the account's is stored: the
  // keyring where one answers, else the settings. The first logs a failure to store it.
  void SaveRefreshToken(const QString &guid, const QString &refreshToken);
  bool SaveRefreshTokenTo(const QString &guid, const QString &refreshToken, QString *error);

  // --- what the window shows ---
  // The message list: TMessageLists's columns and roles over the shown entries.
  QAbstractItemModel *MessageModel();
  // The progress list: TProgressModel's columns and roles, a row per session.
  QAbstractItemModel *ProgressModel();
  QString StatusConnectionsText() const;
  QString StatusToLoadText() const;
  QString StatusBytesText() const;
  bool EraseMarkedEnabled() const { return m_eraseMarkedEnabled; }
  bool OptionsEnabled() const { return m_optionsEnabled; }
  bool CancelEnabled() const { return !m_optionsEnabled; }
  int MarkedCount() const { return Lists.MarkedCount; }
  // The shown entries counted for the status bar, by what their rows look like.
  struct TShownCounts {
    int Undecided = 0; // neither Good nor Bad, not marked (viewed-messages lines count here)
    int Good = 0;      // not marked
    int Bad = 0;       // not marked
    int Marked = 0;    // whatever the kind
  };
  TShownCounts ShownCounts() const;
  // The search text the list is filtered by.
  QString FilterText() const { return Lists.FilterText; }
  // The signed sort column in force (see SortMessages).
  int SortColumn() const { return Lists.ColumnClicked; }
  // The preview pane's text of the entry in row, in a display mode of the pane (TDecodeMode);
  // nothing when the text cannot be decoded.
  std::optional<QString> PreviewPaneText(int row, int mode);
  int ConnectionCount() const { return m_connectionCount; }
  qint64 BytesReceived() const { return m_bytesReceived; }
  // No session connecting or connected, no check waiting to start, nothing to post-process.
  bool IsIdle() const;
  // New-mail results of timed checks: account name and number of new messages. The
  // notification empties them.
  QList<QPair<QString, int>> TakeNewMailNotices();

  // --- rule dialogs ---
  // The rules as they run; the rules dialog edits this list in place.
  TRulesList &RulesList() { return Rules; }
  // Writes every rule to its file in the Rules folder. False when some rule could not be
  // written: its file on disk stays as it was, and the Log page says which.
  bool SaveRules();
  // Runs the rules again over the listed messages: every enabled rule when ruleIndex is below
  // 0, otherwise that rule with its newly added keywords; skipMarked leaves marked messages
  // alone. On a long run progress gets (done, total) about ten times a second and returns
  // false to stop there.
  void ApplyRules(int ruleIndex, bool skipMarked,
                  const std::function<bool(int done, int total)> &progress = {});
  // Adds "Name <Email>" lines to the White or Black List (a sender going to the Black List
  // leaves the White List); returns how many entries were added.
  int AddToList(const QStringList &lines, TAddressList list);
  // When no rule tests the From line against the list, asks (through the prompt) whether to
  // create one; on Yes editRule shows the new rule and it is kept when editRule returns true.
  // The rules are saved whatever the answer; false when they could not all be written.
  bool EnsureListRule(TAddressList list, const std::function<bool(TRule &rule)> &editRule);
  // The senders of the message entries among rows, sorted and without duplicates (ignoring
  // case). With mark, each of those entries is first marked for deletion by the user.
  QStringList CollectSenders(const QList<int> &rows, bool mark);
  // The subject of the message entry in row; nothing for a viewed-messages line or no entry.
  std::optional<QString> SubjectOf(int row) const;

  // --- list and check speed ---
  // MessageModel for a view that lets its user search and sort: the lists then make each
  // entry's search texts and sort keys as it arrives, so that a keystroke or the first sort
  // by a column does not make them for every entry at once. A run without a view does without.
  QAbstractItemModel *MessageModelForView();

public Q_SLOTS:
  // The Check command: asks before clearing the user's marks, then checks every account
  // that takes part in checks.
  void CheckAll();
  // Checks the account at index of AccountNames() at once.
  void CheckAccount(int accountIndex);
  // A timed check: only the new messages of each account.
  void TimedCheck();
  void Cancel();
  // Erases the marked messages on their servers, after asking.
  void EraseMarked();
  // Loads more lines of the message shown in row of the message model.
  void LoadNextLines(int row);
  // Lists the messages that the viewed-messages line in row stands for.
  void ShowAllMessages(int row);
  // Switches off "do not show messages already shown", after asking.
  void SwitchOffShownMessages();
  // A mark given or taken by the user on the entry in row.
  void SetMarked(int row, bool marked);
  // The Mark command on rows of the message model: each message entry gets the user's note
  // and is marked; the question about entries the rules found Good is asked at most once,
  // and on No those entries keep only the note.
  void MarkRows(const QList<int> &rows);
  // The Clear-mark command on rows: each message entry gets the user's note and loses its
  // mark; who decided its kind stays as it was.
  void UnmarkRows(const QList<int> &rows);
  // Sorts the message list by a signed column number: |signedColumn| is the column, a
  // positive number sorts ascending. It is also the sort kept in the settings.
  void SortMessages(int signedColumn);
  // The search box: shows the entries whose sender or subject holds text.
  void SetFilterText(const QString &text);
  // The user trusts the certificate that failed the account's session: it is stored as
  // StoreTrustedFingerprint does and the mailbox is checked again. Where it cannot be
  // stored, the prompt's notice says why.
  void TrustCertificate(const QString &accountName, const QString &fingerprint);

Q_SIGNALS:
  void StatusBarChanged();
  void CommandStatesChanged();
  // The engine has nothing left to do (emitted each time it gets there).
  void BecameIdle();
  void NewMail();
  void PreviewCleared();
  void ShowProgressPage();
  void ShowPreviewPage();
  void SelectFirstEntry();
  void HideToTrayRequested();
  void RestoreRequested();
  void OpenMailboxOptionsRequested();
  void TrayHintChanged(const QString &hint);
  // The server accepted the QUIT of an erase: these messages are gone from it and the lists.
  void MessagesErased(const QString &accountName, const QList<TErasedMessage> &messages);
  // A session failed because the server's certificate could not be verified (reason) and is
  // not the one the account trusts; fingerprint is its SHA-256 in upper-case hex. Emitted
  // from the event loop, once per failed connection.
  void CertificateNotTrusted(const QString &accountName, const QString &reason,
                             const QString &fingerprint);
  // --- OAuth2 sign-in ---
  // A session failed because only a new sign-in can help (its refresh token was revoked or
  // has expired); text says so. Emitted from the event loop, once per failed connection.
  void SignInNeeded(const QString &accountName, const QString &text);

private:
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

  PasswordStore &Passwords();
  bool Ask(const QString &caption, const QString &text);
  void Notice(const QString &caption, const QString &text);
  void LoadAccounts();
  void LoadRules();

  void StartCheck();
  void StartSession(TMailbox &account, bool onlyNew);
  void ReplacePreviousSessions(const TMailbox &account, const TPOP3Thread *replacement);
  void FreeSession(TPOP3Thread *session);
  void ReuseSession(TPOP3Thread &session);
  TPOP3Thread *SessionOf(const TMailbox &account) const;
  void CancelSession(TPOP3Thread &session);
  void ParseMessage(TPOP3Thread &session, const QByteArray &text);
  void EndOfSession(TPOP3Thread *session);
  void PostProcessSessions();
  void CountConnection(TPOP3Thread &session);
  void RunWhenClientFree(TPOP3Thread &session, std::function<void()> start);
  bool IsBusy() const;
  bool SessionFailed(const TPOP3Thread &session) const;
  TMailItem *ShownEntry(int row) const;

  static int ViewedNumber(const TPOP3Thread &session);
  void RemoveVanishedEntries(TPOP3Thread &session);
  void AdjustViewedLine(TPOP3Thread &session);
  TMailItem *ViewedLineOf(const TPOP3Thread &session) const;

  void StartErase(TPOP3Thread &session);
  void EraseResult(TPOP3Thread &session);
  void RecordDeleted(TPOP3Thread &session, const TMailItem &entry);
  void StoreFailed(TPOP3Thread &session, const QString &reason);
  void MarkedUidlChanged(TMailItem &entry, bool marked);
  static void NoteUserDecision(TMailItem &entry);

  void RefreshProgressList();
  void FlushProgress();
  void ScheduleStatusBar();

  QString m_applicationDataFolder;
  TUse m_use;
  QString m_startError;
  QString m_startWarning;
  std::unique_ptr<PasswordStore> m_ownPasswords;
  std::unique_ptr<TOAuth2Tokens> m_accessTokens;
  PasswordStore *m_passwords = nullptr;
  TPrompt *m_prompt = nullptr;

  MailboxList Mailboxes;
  TCommandManager Commands;
  TRulesList Rules;
  TMessageLists Lists;
  TCharsetDecoder Decoder;
  TTables Tables;
  TRuleEvaluator Evaluator;
  std::vector<std::unique_ptr<TPOP3Thread>> Sessions;
  std::unique_ptr<TProgressModel> m_progress;
  std::unique_ptr<TSilenceWatch> m_silenceWatch;
  QTimer tmCheck;
  int m_connectionCount = 0;
  qint64 m_bytesReceived = 0;
  qint64 m_bytesSent = 0;

  QList<TPOP3Thread *> m_postProcessing;
  QList<QPair<QString, int>> m_newMailNotices;
  QList<TPOP3Thread *> m_dirtyRows;
  // Sessions whose connection was opened and has not reported its close yet.
  QSet<const TPOP3Thread *> m_openSessions;
  // Connections to start as soon as the session's previous one has closed.
  QHash<TPOP3Thread *, std::function<void()>> m_afterClose;
  // Sessions cancelled because their server fell silent.
  QSet<const TPOP3Thread *> m_timedOut;
  // Sessions whose run could not write to the tables, with the reason.
  QHash<const TPOP3Thread *, QString> m_storeFailures;
  TTextKeeping m_texts = TTextKeeping::Kept;
  bool m_checkPosted = false;
  bool m_progressFlushPosted = false;
  bool m_statusBarPosted = false;
  bool m_eraseMarkedEnabled = false;
  bool m_optionsEnabled = true;

  // The address book synchronisation's worker, schedule and timer.
  struct TAddressBookSync;
  struct TAddressBookSyncDeleter {
    void operator()(TAddressBookSync *sync) const;
  };
  std::unique_ptr<TAddressBookSync, TAddressBookSyncDeleter> m_addressBookSync;
  TAddressBookSync &AddressBookSync();
  bool SyncBeforeCheck();
  void AddressBookSyncFinished();
  // options dialog and first-run wizard
  bool m_checkTimerPaused = false;
  TListTableModel *m_listModels[2] = {}; // children of the engine, made when first asked for
};
