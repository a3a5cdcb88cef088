/*
 * Runs mail checks for the configured accounts and turns what the sessions report into message
 * lists, progress rows and signals. StartSession creates a session per account, which calls back
 * through the TSessionHost hooks as its listing, messages and close arrive; PostProcessSessions
 * later handles results such as failures and erases. Follow-up work goes through TPostedCalls, so
 * it runs outside the call that reported it. Sessions are referred to by raw pointer in several
 * containers, so FreeSession must clear those before the object goes. m_openSessions decides
 * whether a session may connect at once or must wait in m_afterClose.
 */
#include "engine/core/TCheckEngine.h"

#include "app/DebugLog.h"
#include "app/PasswordCommand.h"
#include "app/PasswordStore.h"
#include "app/ProgramFolders.h"
#include "app/Settings.h"
#include "engine/TPOP3Thread.h"
#include "engine/TPostedCalls.h"
#include "engine/core/TProgressModel.h"
#include "engine/core/TPrompt.h"
#include "engine/core/TSilenceWatch.h"
#include "intl/MessageStrings.h"
#include "message/AddWithParsing.h"
#include "message/HeaderParsing.h"
#include "message/MessagePreview.h"
#include "message/TMailItem.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"
#include "rules/RuleFiles.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace
{

const QString kProgramCaption = QStringLiteral("Vantrel");

QString ConfirmationCaption()
{
  return QStringLiteral("Vantrel: ") + MessageString(msgConfirmation);
}

// Digits are grouped as the user's locale does it: 1234567 reads 1,234,567 under US English.
QString Grouped(qint64 number)
{
  return QLocale().toString(qlonglong(number));
}

// The accounts as the settings hold them now.
void LoadStoredMailboxes(MailboxList &list, const Registry &registry, PasswordStore &passwords)
{
  // A negative stored count is raised to 0, which loads an empty list.
  LoadMailboxes(list, qMax<qint64>(0, registry.readNumber(QStringLiteral("Mailboxes"))), registry,
                &passwords);
}

// The deleted-mails log keeps one line per field.
QString OneLine(QString text)
{
  // CR and LF are replaced one by one, so a CR LF pair leaves two blanks inside the text; those at
  // either end are trimmed.
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

} // namespace

TCheckEngine::TCheckEngine(const QString &applicationDataFolder, TUse use, QObject *parent)
    : QObject(parent), m_applicationDataFolder(applicationDataFolder), m_use(use),
      Tables(applicationDataFolder), Evaluator(Rules, Tables, Lists)
{
  // Qt must know the type by name before MessagesErased can carry it through a queued connection.
  qRegisterMetaType<TErasedMessage>();
  Commands.EndOfSession = [this](TPOP3Thread *session) { EndOfSession(session); };
  Evaluator.Hooks.MarkedUidlChanged = [this](TMailItem &entry, bool marked) {
    MarkedUidlChanged(entry, marked);
  };
  Evaluator.Hooks.RefreshCommandStates = [this] { UpdateCommandStates(); };
  // The progress model calls this whenever it needs a row's content, so a row is derived from the
  // session and the failure containers at that moment. Whoever changes those containers has to
  // have the row refreshed as well.
  m_progress = std::make_unique<TProgressModel>([this](const TPOP3Thread &session) {
    TProgressModel::TStatus status;
    status.Caption = session.Name();
    status.Text = session.StatusText();
    if (m_timedOut.contains(&session))
      status.Text += QStringLiteral(" (no answer from the server for %1 seconds)")
                         .arg(m_silenceWatch ? m_silenceWatch->LimitMs() / 1000.0 : 0);
    // A failed store replaces the whole text, the time-out remark included, since the lost write
    // is what the user has to know.
    if (const auto failure = m_storeFailures.constFind(&session);
        failure != m_storeFailures.constEnd())
      status.Text = QStringLiteral("Error: ") + *failure;
    status.Failed = SessionFailed(session);
    status.Messages = session.MessageCount();
    // A negative message count means that the count is not known yet; the size is then passed as
    // -1 too, not as a size of 0.
    status.TotalSize = session.MessageCount() < 0 ? -1 : session.TotalSize();
    if (const TCertificateRefusal &refusal = session.Client().CertificateRefusal();
        status.Failed && refusal.Refused()) {
      status.CertificateFingerprint = refusal.Fingerprint;
      status.CertificateReason = refusal.Reason;
    }
    return status;
  });
  // A settings save that fails is never silent. One layout save writes several groups: the
  // same reason again within moments is one notice, not a row of message boxes.
  Registry::setWriteFailureHandler(
      [this, last = std::make_shared<QPair<QString, QElapsedTimer>>()](const QString &text) {
        // The timer is invalid until the first notice, so that one always passes. A suppressed
        // repeat does not restart it: with the same failure every second, the notice returns once
        // 5000 ms have passed since the last one shown.
        if (last->first == text && last->second.isValid() && last->second.elapsed() < 5000)
          return;
        // Remembered before the notice is shown: a message box may run its own event loop, and a
        // second failure arriving there must already find this one.
        last->first = text;
        last->second.start();
        Notice(kProgramCaption, text);
      });
  // One wake-up per timed check, not one a second: the program idles in the tray all day.
  connect(&tmCheck, &QTimer::timeout, this,
          [this] { TPostedCalls::Post(this, [this] { TimedCheck(); }); });
  connect(&Tables, &TTables::SeenWriteFailed, this,
          [this](const QStringList &accountNames, const QString &error) {
            // One failed write may concern several accounts, so each session whose account is
            // named gets the failure and its row shows it.
            for (const auto &session : Sessions)
              if (accountNames.contains(session->Name()))
                StoreFailed(*session,
                            QStringLiteral("the seen messages could not be stored: ") + error);
          });
}

// The write-failure handler holds a pointer to this object and is taken away before anything else
// is torn down. The silence watch goes before the sessions it watches, and the tables are closed
// once no session is left to use them.
TCheckEngine::~TCheckEngine()
{
  // Sessions refer to the queue, the accounts and this host: they go first.
  Registry::setWriteFailureHandler({});
  tmCheck.stop();
  m_silenceWatch.reset();
  Sessions.clear();
  Tables.CloseTables();
}

// A store set beforehand is used as it is. Otherwise the first call creates one that this object
// owns, and later calls return the same one.
PasswordStore &TCheckEngine::Passwords()
{
  if (m_passwords == nullptr) {
    m_ownPasswords = std::make_unique<PasswordStore>();
    m_passwords = m_ownPasswords.get();
  }
  return *m_passwords;
}

// Loads settings, accounts and rules before it opens the tables. On false, m_startError holds the
// reason, and what was loaded up to then stays in memory. Damage found in tables that did open is
// a warning and does not stop the start.
bool TCheckEngine::Start()
{
  LoadSettings();
  MessageStrings().fillFromDefaults();
  LoadAccounts();
  LoadRules();
  Lists.ColumnClicked = Settings().ColumnClicked;
  if (!Tables.OpenTables()) {
    m_startError = QStringLiteral("cannot open the tables in ") + m_applicationDataFolder;
    return false;
  }
  m_startWarning = Tables.DamageNotice();
  if (!m_startWarning.isEmpty())
    Notice(kProgramCaption, m_startWarning);
  UpdateCommandStates();
  return true;
}

// Destroys the account objects in memory and builds new ones. Sessions refer to their account and
// SessionOf compares its address, so no session may still depend on the old objects when this
// runs.
void TCheckEngine::LoadAccounts()
{
  Mailboxes.clear();
  LoadStoredMailboxes(Mailboxes, Registry(), Passwords());
}

void TCheckEngine::LoadRules()
{
  // Emptied first, so that a reload replaces the rules instead of adding the same ones again.
  Rules.Clear();
  ReadRulesList(Rules, RulesFolder(m_applicationDataFolder));
}

// A limit of 0 or less switches the watch off. Otherwise a new watch takes over the sessions that
// exist already, and StartSession adds later ones. Deleting the old watch also drops its signal
// connection, so a time-out is handled once.
void TCheckEngine::SetSilenceLimitMs(int limitMs)
{
  m_silenceWatch.reset();
  if (limitMs <= 0)
    return;
  m_silenceWatch = std::make_unique<TSilenceWatch>(limitMs);
  connect(m_silenceWatch.get(), &TSilenceWatch::SessionTimedOut, this,
          [this](TPOP3Thread *session) {
            // Recorded before the cancel, so that whatever refreshes the row from then on reports
            // the missing answer along with the cancelled state.
            m_timedOut.insert(session);
            CancelSession(*session);
          });
  for (const auto &session : Sessions)
    m_silenceWatch->Watch(session.get());
}

QAbstractItemModel *TCheckEngine::MessageModel()
{
  return &Lists;
}

QAbstractItemModel *TCheckEngine::ProgressModel()
{
  return m_progress.get();
}

// --- accounts ---

QStringList TCheckEngine::AccountNames() const
{
  QStringList names;
  for (const auto &account : Mailboxes)
    names.append(account->Name);
  return names;
}

bool TCheckEngine::AccountChecksWithAll(int accountIndex) const
{
  return accountIndex >= 0 && accountIndex < int(Mailboxes.size()) &&
         Mailboxes[size_t(accountIndex)]->AutoCheck;
}

// Each name is looked up before any account is touched, so an unknown one leaves the selection as
// it was. An empty list is valid and changes nothing. The choice is set in memory and not saved
// here.
bool TCheckEngine::CheckOnly(const QStringList &names, QString *unknownName)
{
  for (const QString &name : names) {
    const bool found = std::any_of(Mailboxes.begin(), Mailboxes.end(),
                                   [&name](const auto &account) { return account->Name == name; });
    if (!found) {
      if (unknownName)
        *unknownName = name;
      return false;
    }
  }
  if (!names.isEmpty())
    for (const auto &account : Mailboxes)
      account->AutoCheck = names.contains(account->Name);
  return true;
}

QString TCheckEngine::AddAccount(const TMailbox &values, QString *error, bool *passwordInSettings)
{
  // The stored list, not the one in memory: another run may have added an account since.
  // Read and written under the lock, so that runs at the same time each add theirs.
  const SettingsLock lock;
  if (!lock.isLocked()) {
    if (error)
      *error = lock.errorText();
    return QString();
  }
  Registry registry;
  MailboxList stored;
  LoadStoredMailboxes(stored, registry, Passwords());
  const TMailbox &added = ::AddMailbox(stored, values);
  if (!SaveMailboxes(stored, registry, &Passwords())) {
    if (error)
      *error = registry.writeErrorText();
    return QString();
  }
  // The new account is the last of the stored groups, which are numbered from 1, so its number
  // equals the new count: the third account is looked up as "3/Pass".
  if (passwordInSettings)
    *passwordInSettings = registry.exists(QString::number(stored.size()) + QStringLiteral("/Pass"));
  Settings().Mailboxes = int(stored.size());
  // Appended, not loaded again: sessions keep pointers to the accounts they check.
  Mailboxes.push_back(std::make_unique<TMailbox>(added));
  return added.Name;
}

// Checks the fingerprint and the account first, then writes the value, and changes the account in
// memory only after the write has succeeded. A failure therefore leaves running checks with the
// trust they had.
bool TCheckEngine::StoreTrustedFingerprint(const QString &accountName, const QString &fingerprint,
                                           QString *error)
{
  const auto fail = [error](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  const QString hex = TPop3Client::NormalizeFingerprint(fingerprint).toUpper();
  const bool isHex = std::all_of(hex.begin(), hex.end(), [](QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
  });
  // SHA-256 has 32 bytes, two hex digits each, which makes 64 characters once separators are gone.
  // The length test also turns away an empty text, for which the digit test alone would succeed.
  if (hex.size() != 64 || !isHex)
    return fail(QStringLiteral("not a SHA-256 fingerprint: ") + fingerprint);
  const auto account = std::find_if(Mailboxes.begin(), Mailboxes.end(), [&](const auto &mailbox) {
    return mailbox->Name == accountName;
  });
  if (account == Mailboxes.end())
    return fail(QStringLiteral("no mailbox named ") + accountName);
  // Only this value of this account's group is written: the rest of the stored accounts may
  // have changed since they were loaded, and are not this command's business. The group is
  // found by the account's identity, or by its (unique) name when it had none stored.
  Registry registry;
  const qint64 count = registry.readNumber(QStringLiteral("Mailboxes"));
  // Both searches run only while no group has been found, so a match by identity makes the second
  // loop end at once.
  QString group;
  for (qint64 n = 1; n <= count && group.isEmpty(); ++n)
    if (registry.readString(QStringLiteral("%1/GUID").arg(n)) == (*account)->GUID)
      group = QString::number(n);
  for (qint64 n = 1; n <= count && group.isEmpty(); ++n)
    if (registry.readString(QStringLiteral("%1/Name").arg(n)) == accountName)
      group = QString::number(n);
  if (group.isEmpty())
    return fail(QStringLiteral("the mailbox %1 is not in the settings").arg(accountName));
  registry.writeString(group + QStringLiteral("/TrustedFingerprint"), hex);
  if (!registry.sync())
    return fail(QStringLiteral("cannot write the settings file ") + registry.fileName());
  (*account)->TrustedFingerprint = hex;
  return true;
}

void TCheckEngine::TrustCertificate(const QString &accountName, const QString &fingerprint)
{
  QString error;
  if (!StoreTrustedFingerprint(accountName, fingerprint, &error)) {
    Notice(kProgramCaption, error);
    return;
  }
  LogLine(QStringLiteral("- %1: the certificate %2 is trusted from now on")
              .arg(accountName, TPop3Client::ReadableFingerprint(fingerprint)));
  const QStringList names = AccountNames();
  // The check starts a fresh session that reads the account with its new fingerprint and replaces
  // the refused one. A name that is no longer there gives index -1, which CheckAccount ignores.
  CheckAccount(int(names.indexOf(accountName)));
}

bool TCheckEngine::Ask(const QString &caption, const QString &text)
{
  // Without a prompt the answer is no, so a run that nobody attends erases nothing through
  // EraseMarked and discards no user marks through CheckAll.
  return m_prompt != nullptr && m_prompt->AskYesNo(caption, text);
}

void TCheckEngine::Notice(const QString &caption, const QString &text)
{
  if (m_prompt)
    m_prompt->ShowNotice(caption, text);
  else
    LogLine(text);
}

// --- sessions ---

void TCheckEngine::StartSession(TMailbox &account, bool onlyNew)
{
  // A password from a command is asked for at each check and kept in memory only.
  if (!account.PassCommand.isEmpty()) {
    const TPasswordCommandResult result = RunPasswordCommand(account.PassCommand);
    // Set even when the command failed: the session still starts, and the logged reason explains
    // what follows.
    account.Pass = result.Password;
    if (!result.Ok())
      LogLine(QStringLiteral("- ") + account.Name + QStringLiteral(": ") + result.Error);
  }
  auto created =
      std::make_unique<TPOP3Thread>(account, Commands, static_cast<TSessionHost &>(*this));
  TPOP3Thread *session = created.get();
  session->ParseMessage = [this](TPOP3Thread &owner, const QByteArray &text) {
    ParseMessage(owner, text);
  };
  session->AccessTokens = [this](const TMailbox &mailbox, bool renew, TOAuth2Tokens::TDone done) {
    AccessTokens().AccessToken(mailbox, renew, std::move(done));
  };
  session->Start(onlyNew);
  CountConnection(*session);
  // A new check of an account keeps its row in the progress list.
  m_progress->Rebind(account.Name, session);
  // Comes after Rebind: the row already belongs to the new session when FreeSession makes the
  // progress model forget the old one. A timed check comes here only for an account without a
  // session, so it has nothing to replace.
  if (!onlyNew)
    ReplacePreviousSessions(account, session);
  Sessions.push_back(std::move(created));
  if (m_silenceWatch)
    m_silenceWatch->Watch(session);
}

// Frees the earlier sessions of this account along with their entries. Entries hold a raw pointer
// to their session, so none may remain in the lists once that session is gone.
void TCheckEngine::ReplacePreviousSessions(const TMailbox &account, const TPOP3Thread *replacement)
{
  // Collected first, because FreeSession removes elements from Sessions and would disturb a loop
  // over it.
  std::vector<TPOP3Thread *> previous;
  for (const auto &session : Sessions)
    if (session.get() != replacement && session->Name() == account.Name)
      previous.push_back(session.get());
  for (TPOP3Thread *session : previous) {
    if (!session->Client().IsReady())
      session->Client().Abort();
    Lists.RemoveMailbox(session->AccountGUID(), session);
    // Catches entries that RemoveMailbox left but that still point to this session. They are
    // gathered before removal for the same reason as the sessions above.
    std::vector<TMailItem *> left;
    for (TMailItem *entry : Lists.AllMessages)
      if (entry->Session == session)
        left.push_back(entry);
    for (TMailItem *entry : left)
      Lists.RemoveEntry(entry);
    FreeSession(session);
  }
}

// Destroys a session, once each container that refers to it by pointer has let go. A container
// added later that keeps session pointers needs its removal here as well, or a posted call could
// reach a deleted object.
void TCheckEngine::FreeSession(TPOP3Thread *session)
{
  m_postProcessing.removeAll(session);
  m_dirtyRows.removeAll(session);
  m_afterClose.remove(session);
  m_timedOut.remove(session);
  m_storeFailures.remove(session);
  m_progress->Forget(session);
  // The close of a freed session's connection never reaches us: count it down here.
  if (m_openSessions.remove(session)) {
    m_connectionCount = qMax(0, m_connectionCount - 1);
    ScheduleStatusBar();
  }
  // Destroys the object, so it has to stay the last step: the pointer is invalid from here on.
  std::erase_if(Sessions, [session](const auto &owned) { return owned.get() == session; });
}

// Belongs after each start of a connection and is undone by ConnectionClosed or FreeSession. If a
// start left it out, RunWhenClientFree would take the session for free while it is connected, and
// Cancel could pass it over.
void TCheckEngine::CountConnection(TPOP3Thread &session)
{
  m_openSessions.insert(&session);
  ++m_connectionCount;
  ScheduleStatusBar();
}

// A connection that is still closing refuses a new Connect; the new one starts once the old
// one has closed, after the session has handled that close.
void TCheckEngine::RunWhenClientFree(TPOP3Thread &session, std::function<void()> start)
{
  if (!m_openSessions.contains(&session)) {
    start();
    return;
  }
  m_afterClose.insert(&session, std::move(start));
}

// Compares addresses, not names, which works because each account is a separate heap object that
// stays in place when the list grows.
TPOP3Thread *TCheckEngine::SessionOf(const TMailbox &account) const
{
  for (const auto &session : Sessions)
    if (&session->Mailbox() == &account)
      return session.get();
  return nullptr;
}

// Builds a list entry from one message's text. The size and UIDL come from the session's listings,
// while the rules and the record of seen messages are reached through the hooks given to
// AddWithParsing.
void TCheckEngine::ParseMessage(TPOP3Thread &session, const QByteArray &text)
{
  const TSettings &settings = Settings();
  // The viewed-messages line goes in once per check, right before its first new entry.
  if (settings.DoNotShowRead && !session.OnlyNew() && session.FirstUnseen() > 1) {
    Lists.AddViewedLine(&session, session.Name(), session.FirstUnseen() - 1);
    session.ViewedLineShown();
  }
  TMessageSource source;
  source.Text = text;
  source.Session = &session;
  source.MailboxName = session.Name();
  source.MailboxGUID = session.AccountGUID();
  source.MsgNum = session.CurrentMessage();
  // Message numbers start at 1, the listings at 0: message 5 is found at index 4. If a listing is
  // missing or shorter, the source keeps its default value instead of reading past the end.
  const int index = source.MsgNum - 1;
  if (index >= 0 && index < session.Sizes().size())
    source.Size = int(session.Sizes().at(index));
  if (index >= 0 && index < session.ServerUIDLs().size())
    source.UIDL = session.ServerUIDLs().at(index);

  TParseContext context{Lists, Decoder, {}, {}};
  context.Settings.MsgLines = settings.MsgLines;
  context.Settings.DecodeText = settings.DecodeText;
  context.Settings.ResortOnAdding = settings.ResortOnAdding;
  context.Settings.Texts = m_texts;
  context.Hooks.EvaluateNewMessage = [this](TMailItem &entry) {
    Evaluator.EvaluateNewMessage(entry);
  };
  context.Hooks.RecordSeen = [this](const QString &mailboxName, const QString &uidl) {
    Tables.RecordSeen(mailboxName, uidl);
  };
  // The rules may look the sender up several times: the lists are checked for changes by
  // other connections once per message, not once per look-up.
  Tables.BeginListLookups();
  AddWithParsing(source, session.Messages(), context);
  Tables.EndListLookups();
}

// Announces new mail after a timed check that found some. Erases, reads of more lines and checks
// started by the user do not get past the first test.
void TCheckEngine::EndOfSession(TPOP3Thread *session)
{
  if (session->Phase() != TPOP3Thread::TPhase::Check || !session->OnlyNew() ||
      session->FirstUnseen() <= 0)
    return;
  // The first unseen message counts too: with 10 messages and the first unseen being 8, the notice
  // says 3. Notices gather here until TakeNewMailNotices empties the list, so one NewMail may find
  // several waiting and the next one none.
  m_newMailNotices.append({session->Name(), session->MessageCount() - session->FirstUnseen() + 1});
  TPostedCalls::Post(this, [this] { Q_EMIT NewMail(); });
}

QList<QPair<QString, int>> TCheckEngine::TakeNewMailNotices()
{
  return std::exchange(m_newMailNotices, {});
}

// --- the session host ---

void TCheckEngine::QueuePostProcessing(TPOP3Thread &session)
{
  // Each entry is matched by one posted call, and each call handles one entry. The session is not
  // processed right here, since it may be in the middle of the call that reports its result.
  m_postProcessing.append(&session);
  TPostedCalls::Post(this, [this] { PostProcessSessions(); });
}

void TCheckEngine::AddTraffic(TPop3Client &client)
{
  // The counters hold what came since the last report, hence the reset: reports of 500 and then
  // 300 bytes add up to 800, whereas without it the second would bring 800 and the total 1300.
  m_bytesReceived += client.BytesReceived();
  m_bytesSent += client.BytesSent();
  client.ResetCounters();
  ScheduleStatusBar();
}

void TCheckEngine::ConnectionClosed(TPOP3Thread &session)
{
  // Leaves the open set before a waiting start is posted, so that the start can enter the session
  // there anew through CountConnection.
  m_openSessions.remove(&session);
  m_connectionCount = qMax(0, m_connectionCount - 1);
  ScheduleStatusBar();
  if (auto pending = m_afterClose.find(&session); pending != m_afterClose.end()) {
    // Moved out before the erase, which destroys the stored function.
    std::function<void()> start = std::move(pending.value());
    m_afterClose.erase(pending);
    // The session is the context: one replaced before the call runs cancels it.
    TPostedCalls::Post(&session, std::move(start));
  }
}

bool TCheckEngine::IsListed(const TPOP3Thread &session) const
{
  return std::any_of(Sessions.begin(), Sessions.end(),
                     [&session](const auto &owned) { return owned.get() == &session; });
}

void TCheckEngine::ResetTrayHint()
{
  Q_EMIT TrayHintChanged(MainWindowCaption());
}

// --- command states ---

// Connecting counts as busy too: a connection that is still being made holds the session's
// account as firmly as one that is logged in.
bool TCheckEngine::IsBusy() const
{
  return std::any_of(Sessions.begin(), Sessions.end(), [](const auto &session) {
    const TPop3Client &client = session->Client();
    return session->State() == TPOP3Thread::TState::Connecting || !client.IsReady() ||
           client.ProtocolState() != TPop3Client::TProtocolState::Disconnected;
  });
}

// A check that is posted but not begun, a result still queued and a start waiting for an old
// connection to close all count as work. Otherwise BecameIdle could be emitted in the gap between
// two steps.
bool TCheckEngine::IsIdle() const
{
  return !m_checkPosted && m_postProcessing.isEmpty() && m_afterClose.isEmpty() && !IsBusy();
}

// A time-out or a failed store counts as a failure by itself, even where the session's own state
// shows none.
bool TCheckEngine::SessionFailed(const TPOP3Thread &session) const
{
  return m_timedOut.contains(&session) || m_storeFailures.contains(&session) ||
         session.State() == TPOP3Thread::TState::Failed ||
         session.State() == TPOP3Thread::TState::Cancelled || session.HasFailed();
}

// Works out again what the user may do, and starts or stops the timed check to match. Call it
// after anything that changes marks or connections. It may be called often: CommandStatesChanged
// follows only a real change, whereas BecameIdle is emitted at each call made while idle.
void TCheckEngine::UpdateCommandStates()
{
  const bool busy = IsBusy();
  const bool erase = Lists.MarkedCount > 0;
  // m_optionsEnabled is the opposite of busy, so finding the two equal means that the state has
  // flipped since the last call.
  const bool changed = erase != m_eraseMarkedEnabled || busy == m_optionsEnabled;
  m_eraseMarkedEnabled = erase;
  m_optionsEnabled = !busy;
  // Timed checks count from the end of the previous run.
  if (m_optionsEnabled != tmCheck.isActive()) {
    // Reached when the timer does not match the idle state, so repeated calls while idle leave a
    // running countdown alone. An interval of 0 is raised to 1 second; 60 gives 60000 ms.
    if (m_use == TUse::Window && Settings().AutoCheck && !busy && !m_checkTimerPaused)
      tmCheck.start(qMax(1, Settings().CheckEvery) * 1000);
    else
      tmCheck.stop();
  }
  if (changed)
    Q_EMIT CommandStatesChanged();
  ScheduleStatusBar();
  if (IsIdle())
    Q_EMIT BecameIdle();
}

// --- handlers ---

// A session's connection ended with a result to handle: a failure, a cancel or an erase.
void TCheckEngine::PostProcessSessions()
{
  // May be empty although a call was posted, because FreeSession takes out a session that was
  // replaced in the meantime.
  if (!m_postProcessing.isEmpty()) {
    TPOP3Thread *session = m_postProcessing.takeFirst();
    // The refusal is copied and the signal posted because a receiver may call TrustCertificate,
    // which starts a new check and frees this very session.
    if (const TCertificateRefusal refusal = session->Client().CertificateRefusal();
        refusal.Refused() && SessionFailed(*session))
      TPostedCalls::Post(this, [this, name = session->Name(), refusal] {
        Q_EMIT CertificateNotTrusted(name, refusal.Reason, refusal.Fingerprint);
      });
    if (session->SignInNeeded() && SessionFailed(*session))
      TPostedCalls::Post(this, [this, name = session->Name(), text = session->Failure().Text] {
        Q_EMIT SignInNeeded(name, text);
      });
    // Without marks there is nothing to take out of the lists, and MessagesErased is not emitted.
    if (session->EraseCompleted() && !session->MarkedUIDLs().isEmpty())
      EraseResult(*session);
    m_progress->Refresh(session); // after the erase: its counts went down
    Commands.RemoveSession(session);
    LogLine(QStringLiteral("- Working threads - ") + QString::number(Sessions.size()));
  }
  if (Lists.AllMessages.IsEmpty())
    Q_EMIT PreviewCleared();
  UpdateCommandStates();
}

// Asks first if user decisions would be lost, then posts the check. The sessions themselves are
// created in StartCheck.
void TCheckEngine::CheckAll()
{
  if (Mailboxes.empty()) {
    Notice(kProgramCaption, MessageStringLines(msgNoMailboxes));
    Q_EMIT OpenMailboxOptionsRequested();
    return;
  }
  Q_EMIT RestoreRequested();
  const bool userMarks =
      std::any_of(Lists.AllMessages.begin(), Lists.AllMessages.end(), [](const TMailItem *entry) {
        // Marks set by the rules need no question: the rules are evaluated again for each message
        // the new check reads.
        return entry->Decision == decUser && entry->Mark == markDelete;
      });
  if (userMarks && !Ask(kProgramCaption, MessageStringLines(msgMarksClearedQuestion)))
    return;
  // Set here and cleared in StartCheck, also across an address book run in between, so that IsIdle
  // stays false until the sessions exist.
  m_checkPosted = true;
  TPostedCalls::Post(this, [this] { StartCheck(); });
}

void TCheckEngine::StartCheck()
{
  // With "WABSync" 0 the address book comes first; its end starts this check again.
  if (SyncBeforeCheck())
    return;
  m_checkPosted = false;
  // The lists are emptied before StartSession frees the previous sessions, which leaves no entry
  // shown for a session on its way out.
  Lists.Clear();
  for (const auto &account : Mailboxes) {
    if (!account->AutoCheck)
      continue;
    StartSession(*account, false);
    UpdateCommandStates();
  }
  RefreshProgressList();
  if (tmCheck.isActive())
    tmCheck.start(); // counts again from now
  UpdateCommandStates();
}

void TCheckEngine::CheckAccount(int accountIndex)
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size()))
    return;
  StartSession(*Mailboxes[size_t(accountIndex)], false);
  RefreshProgressList();
  UpdateCommandStates();
  Q_EMIT RestoreRequested();
}

// Looks for new mail in each account that takes part. An account that already has a session reuses
// it, which keeps its entries in the list; the others get a new session that reports only new
// messages.
void TCheckEngine::TimedCheck()
{
  bool started = false;
  for (const auto &account : Mailboxes) {
    if (!account->AutoCheck)
      continue;
    if (TPOP3Thread *session = SessionOf(*account)) {
      if (!session->TimedCheckAllowed()) // the server's LOGIN-DELAY has not passed yet
        continue;
      ReuseSession(*session);
    } else {
      StartSession(*account, true);
    }
    started = true;
    UpdateCommandStates();
  }
  // Skipped when no account was due, for instance while each one still waits for its login delay.
  if (started)
    Tables.ReopenSeen();
  RefreshProgressList();
}

void TCheckEngine::ReuseSession(TPOP3Thread &session)
{
  RunWhenClientFree(session, [this, &session] {
    // Cleared when the new run really begins, not when it is asked for: until the old connection
    // has closed, the row still shows how the last run ended.
    m_storeFailures.remove(&session);
    session.StartTimedCheck();
    CountConnection(session);
    UpdateProgress(session);
  });
}

void TCheckEngine::Cancel()
{
  // A session may be connecting without being in the open set, or be in the set with a connection
  // that is just closing; either is enough to cancel it.
  for (const auto &session : Sessions)
    if (m_openSessions.contains(session.get()) ||
        session->State() == TPOP3Thread::TState::Connecting)
      CancelSession(*session);
}

// Ends a session's current run and queues the result. The session object stays in place here,
// which lets Cancel loop over Sessions while calling this.
void TCheckEngine::CancelSession(TPOP3Thread &session)
{
  if (!IsListed(session))
    return;
  // Drops a start that waits for the connection to close. Left there, it would begin a new run
  // right after the user had cancelled.
  m_afterClose.remove(&session);
  session.Cancel();
  QueuePostProcessing(session);
}

// --- seen-message tracking ---

int TCheckEngine::ViewedNumber(const TPOP3Thread &session)
{
  // With the first unseen message at 8 the number is 7, and at 1 it is 0, meaning no line. With no
  // unseen message (0) the last seen one gives the number.
  return session.FirstUnseen() >= 1 ? session.FirstUnseen() - 1 : session.LastSeen();
}

void TCheckEngine::UidlReceived(TPOP3Thread &session, int msgNum, const QString &uidl)
{
  // These notes have to be complete before ChooseMessagesToRead runs, since it decides by the
  // first unseen and last seen numbers.
  session.NoteSeen(msgNum, Tables.CountSeen(session.Name(), uidl) > 0);
}

// Decides what to read after the listing. For 10 messages with the first unseen being 8, an
// incremental check reads 8 to 10. If all 10 were seen, it reads nothing, and a check started by
// the user shows a viewed line for 10 instead. When read messages are hidden but neither number is
// set, everything is read.
TSessionHost::TReadChoice TCheckEngine::ChooseMessagesToRead(TPOP3Thread &session)
{
  const bool incremental =
      session.OnlyNew() ||
      (Settings().DoNotShowRead && (session.FirstUnseen() != 0 || session.LastSeen() != 0));
  if (!incremental)
    return TReadChoice::All;
  if (session.FirstUnseen() > 0)
    return TReadChoice::UnseenTail;
  if (!session.OnlyNew())
    Lists.AddViewedLine(&session, session.Name(), ViewedNumber(session));
  return TReadChoice::Nothing;
}

void TCheckEngine::UidlListEnded(TPOP3Thread &session)
{
  // Comes before the viewed line is adjusted, so that the list already matches the server's
  // listing.
  RemoveVanishedEntries(session);
  if (Settings().DoNotShowRead)
    AdjustViewedLine(session);
}

// Removes entries whose message has left the server, for example through another mail program. The
// viewed line has no message of its own and is kept.
void TCheckEngine::RemoveVanishedEntries(TPOP3Thread &session)
{
  const QSet<QString> onServer(session.ServerUIDLs().begin(), session.ServerUIDLs().end());
  QSet<const TMailItem *> vanished;
  const QList<TMailItem *> &all = Lists.AllMessages.List();
  for (auto entry = all.crbegin(); entry != all.crend(); ++entry)
    if ((*entry)->Session == &session && !(*entry)->IsViewedLine() &&
        !onServer.contains((*entry)->UIDL))
      vanished.insert(*entry);
  if (vanished.isEmpty())
    return;
  // The session owns the entries and the lists merely point to them, so the lists let go first. In
  // the other order they would hold pointers to deleted entries.
  Lists.RemoveEntries([&vanished](const TMailItem *entry) { return vanished.contains(entry); });
  std::erase_if(session.Messages(),
                [&vanished](const auto &owned) { return vanished.contains(owned.get()); });
}

TMailItem *TCheckEngine::ViewedLineOf(const TPOP3Thread &session) const
{
  for (TMailItem *entry : Lists.AllMessages)
    if (entry->IsViewedLine() && entry->Session == &session)
      return entry;
  return nullptr;
}

// Replaces the line when its number is out of date. If it stands for 7 messages and the first
// unseen one is now 5, a line for 4 takes its place; at 0 no line comes back. Without an existing
// line nothing is added.
void TCheckEngine::AdjustViewedLine(TPOP3Thread &session)
{
  TMailItem *line = ViewedLineOf(session);
  const int number = ViewedNumber(session);
  if (line == nullptr || line->HiddenCount == number)
    return;
  Lists.RemoveViewedLine(line);
  if (number > 0)
    Lists.AddViewedLine(&session, session.Name(), number);
}

void TCheckEngine::SaveSeenList(TPOP3Thread &session)
{
  Tables.CleanupSeen(session.Name(), session.ServerUIDLs());
}

void TCheckEngine::ReopenSeenTable()
{
  Tables.ReopenSeen();
}

TMailItem *TCheckEngine::ShownEntry(int row) const
{
  return Lists.ShownMessages.Items(row);
}

// No entry or a viewed line gives an empty text, which is still a value and so differs from an
// optional without one.
std::optional<QString> TCheckEngine::PreviewPaneText(int row, int mode)
{
  const TMailItem *entry = ShownEntry(row);
  if (entry == nullptr || entry->IsViewedLine())
    return QString();
  return ::PreviewPaneText(*entry, mode, Settings().NextLines, Decoder);
}

// Replaces the viewed line by the messages it stands for. Another row, an invalid row or a line
// without a session changes nothing.
void TCheckEngine::ShowAllMessages(int row)
{
  TMailItem *viewedLine = ShownEntry(row);
  if (viewedLine == nullptr || !viewedLine->IsViewedLine() || viewedLine->Session == nullptr)
    return;
  TPOP3Thread &session = *viewedLine->Session;
  // A connection is made only if there are reads to perform. The line goes away in either case.
  if (session.QueueHiddenReads(session.LastSeen())) {
    RunWhenClientFree(session, [this, &session] {
      session.StartShowAll();
      CountConnection(session);
      UpdateProgress(session);
    });
  }
  // Last, because the entry is not to be used after its removal; the session was taken from it
  // beforehand.
  Lists.RemoveViewedLine(viewedLine);
}

void TCheckEngine::SwitchOffShownMessages()
{
  if (!Ask(ConfirmationCaption(), MessageStringLines(msgSwitchOffShownQuestion)))
    return;
  Settings().DoNotShowRead = false;
  SaveSettings(false);
}

// --- erasing ---

void TCheckEngine::SetMarked(int row, bool marked)
{
  TMailItem *entry = ShownEntry(row);
  if (entry == nullptr || entry->IsViewedLine())
    return;
  // The mark is kept twice, in the list for display and counting and as a UIDL in the session for
  // the erase. Both have to change together.
  Lists.SetMark(entry, marked ? markDelete : markNone);
  MarkedUidlChanged(*entry, marked);
  UpdateCommandStates();
}

// Marks the chosen entries as the user's own decision. Entries already marked for deletion get the
// decision as well, so CheckAll then asks before it discards them.
void TCheckEngine::MarkRows(const QList<int> &rows)
{
  if (rows.isEmpty())
    return;
  DebugLog(QStringLiteral("AddSelectedToList"));
  QList<int> ordered = rows;
  std::sort(ordered.begin(), ordered.end());
  // Entries are looked up first: a question's event loop must not shift the rows under us.
  QList<TMailItem *> entries;
  for (int row : ordered)
    if (TMailItem *entry = ShownEntry(row); entry != nullptr && !entry->IsViewedLine())
      entries.append(entry);
  // Empty until the first good entry that is not marked yet, so the question appears at most once
  // per call. For good, bad, good and the answer no, it is asked once and just the bad entry is
  // marked; the good ones still get the note and the decision.
  std::optional<bool> markGood;
  for (TMailItem *entry : entries) {
    NoteUserDecision(*entry);
    entry->Decision = decUser;
    if (entry->Mark == markDelete) {
      Lists.EntryChanged(entry);
      continue;
    }
    if (entry->Kind == kindGood && !markGood)
      markGood = Ask(ConfirmationCaption(), MessageStringLines(msgMarkGoodQuestion));
    if (entry->Kind != kindGood || *markGood) {
      Lists.SetMark(entry, markDelete);
      MarkedUidlChanged(*entry, true);
    }
    Lists.EntryChanged(entry);
  }
  UpdateCommandStates();
}

// Gives each entry the user's note even if it was not marked. Nothing is asked here, so the rows
// can be looked up one at a time.
void TCheckEngine::UnmarkRows(const QList<int> &rows)
{
  for (int row : rows) {
    TMailItem *entry = ShownEntry(row);
    if (entry == nullptr || entry->IsViewedLine())
      continue;
    NoteUserDecision(*entry);
    if (entry->Mark == markDelete) {
      Lists.SetMark(entry, markNone);
      MarkedUidlChanged(*entry, false);
    }
    Lists.EntryChanged(entry);
  }
  UpdateCommandStates();
}

void TCheckEngine::NoteUserDecision(TMailItem &entry)
{
  entry.Note = MessageString(msgUserDecision);
  entry.SetColumnText(TMailItem::colNote, entry.Note);
}

TCheckEngine::TShownCounts TCheckEngine::ShownCounts() const
{
  TShownCounts counts;
  // Each shown entry adds to exactly one count, and the mark is tested first: a bad entry marked
  // for deletion counts as Marked, not as Bad.
  for (const TMailItem *entry : Lists.ShownMessages) {
    if (entry->Mark == markDelete)
      ++counts.Marked;
    else if (entry->Kind == kindGood)
      ++counts.Good;
    else if (entry->Kind == kindBad)
      ++counts.Bad;
    else
      ++counts.Undecided;
  }
  return counts;
}

void TCheckEngine::SortMessages(int signedColumn)
{
  // Kept in the settings too, from where Start hands it back to the lists.
  Lists.ColumnClicked = signedColumn;
  Settings().ColumnClicked = signedColumn;
  Lists.SortShown();
}

// Keeps the session's list of UIDLs to erase in step with the marks. The rule evaluator calls it
// through its hook, so marks set by rules reach the session as user marks do. An entry without a
// session has no list to update.
void TCheckEngine::MarkedUidlChanged(TMailItem &entry, bool marked)
{
  TPOP3Thread *session = entry.Session;
  if (session == nullptr)
    return;
  if (marked) {
    session->MarkUidl(entry.UIDL);
    return;
  }
  // Unmarking rebuilds the list without this UIDL. The copy is needed because the original is
  // emptied before the others are put back.
  const QStringList kept = session->MarkedUIDLs();
  session->ClearMarkedUidls();
  for (const QString &uidl : kept)
    if (uidl.compare(entry.UIDL, Qt::CaseInsensitive) != 0)
      session->MarkUidl(uidl);
}

void TCheckEngine::SetFilterText(const QString &text)
{
  // The same text again would rebuild the shown list for nothing.
  if (text == Lists.FilterText)
    return;
  Lists.FilterText = text;
  Lists.RebuildShownList();
}

// Starts an erase in each session that has marked UIDLs, once the user agrees. The entries stay
// listed until EraseResult finds that the session has completed the erase.
void TCheckEngine::EraseMarked()
{
  DebugLog(QStringLiteral("tbEraseMarkedClick"));
  if (Ask(ConfirmationCaption(), MessageStringLines(msgEraseMarkedQuestion))) {
    if (!Lists.ShownMessages.IsEmpty())
      Q_EMIT SelectFirstEntry();
    for (const auto &session : Sessions)
      if (!session->MarkedUIDLs().isEmpty())
        StartErase(*session);
    Q_EMIT ShowProgressPage();
    if (Settings().MinimizeOnErase)
      Q_EMIT HideToTrayRequested();
    Q_EMIT TrayHintChanged(MainWindowCaption());
  }
  DebugLog(QStringLiteral("/tbEraseMarkedClick"));
}

void TCheckEngine::StartErase(TPOP3Thread &session)
{
  // A connection still being made is dropped too: the erase needs a fresh login.
  if (m_openSessions.contains(&session))
    session.Client().Abort();
  // Reads and the quit queued for the old connection are taken out, so that they do not mix with
  // the commands of the erase.
  Commands.RemoveSessionKind(&session, TCommandItem::ckRead);
  Commands.RemoveSessionKind(&session, TCommandItem::ckQuit);
  RunWhenClientFree(session, [this, &session] {
    session.StartErase();
    CountConnection(session);
    UpdateProgress(session);
  });
}

// Every entry whose UIDL was marked leaves, also one the search filter hides at the moment:
// the server no longer has it, and a hidden leftover would keep its mark and its count.
void TCheckEngine::EraseResult(TPOP3Thread &session)
{
  // Entries are gathered in one pass and removed afterwards, because removal would change the list
  // being walked. The details for the signal are copied while the entries are still listed.
  QSet<const TMailItem *> erasedSet;
  QList<TErasedMessage> erased;
  const bool keepHistory = Settings().KeepHistory;
  for (TMailItem *entry : Lists.AllMessages) {
    if (entry->IsViewedLine() || entry->MailboxGUID != session.AccountGUID() ||
        !session.IsMarkedUidl(entry->UIDL))
      continue;
    session.EntryErased(entry->Size);
    if (keepHistory)
      RecordDeleted(session, *entry);
    erasedSet.insert(entry);
    erased.append({entry->MsgNum, entry->UIDL, entry->From, entry->Subject});
  }
  Lists.RemoveEntries([&erasedSet](const TMailItem *entry) { return erasedSet.contains(entry); });
  // Cleared after the loop, which needs the marks to recognise the entries, and before the signal,
  // so that receivers find none left over.
  session.ClearMarkedUidls();
  Q_EMIT MessagesErased(session.Name(), erased);
}

void TCheckEngine::RecordDeleted(TPOP3Thread &session, const TMailItem &entry)
{
  TDeletedMail row;
  row.DeletionDate = DateTimeToDays(QDateTime::currentDateTime());
  row.MailBox = session.Name();
  row.From = OneLine(entry.From);
  row.To = OneLine(entry.ToList);
  row.Subject = entry.Subject;
  row.Size = entry.Size;
  row.Date = entry.Time;
  row.Reason = entry.Note;
  // The message is gone from the server already, so a failed log entry marks the run as failed but
  // does not keep the entry in the list.
  if (!Tables.AppendDeleted(row))
    StoreFailed(session, QStringLiteral("the log of erased messages could not be written"));
}

// A table write of the session's run failed: the run failed, whatever the server said.
void TCheckEngine::StoreFailed(TPOP3Thread &session, const QString &reason)
{
  // Stays until ReuseSession begins the next timed run or the session is freed.
  m_storeFailures.insert(&session, reason);
  m_progress->Refresh(&session);
}

// --- loading more lines ---

void TCheckEngine::LoadNextLines(int row)
{
  TMailItem *selected = ShownEntry(row);
  if (selected == nullptr || selected->IsViewedLine() || selected->Session == nullptr)
    return;
  // The read asks for the total, not for the additional lines alone: an entry with 20 lines and a
  // step of 30 requests 50.
  selected->Lines += Settings().NextLines;
  TPOP3Thread &session = *selected->Session;
  // An open connection takes the read into its command queue. Otherwise the session has to connect
  // again for it, which the steps below do.
  if (m_openSessions.contains(&session)) {
    Commands.InsertReadForEntry(&session, selected, selected->Lines);
    Q_EMIT ShowPreviewPage();
    return;
  }
  // Tested only where a new login is needed: message numbers hold for one POP3 session, and after
  // a deletion the entry's number may belong to another message at the next login.
  if (session.ReadMoreBlocked()) {
    Notice(kProgramCaption, MessageStringLines(msgNoPreviewAfterDeletion));
    return;
  }
  session.StartReadMore(*selected, selected->Lines);
  CountConnection(session);
  UpdateProgress(session);
  Q_EMIT ShowPreviewPage();
}

void TCheckEngine::EntryUpdated(TPOP3Thread &, TMailItem &entry)
{
  Lists.EntryChanged(&entry);
}

// --- progress list and status bar ---

// Sessions report many small steps; the rows are refreshed once per turn of the event loop.
void TCheckEngine::UpdateProgress(TPOP3Thread &session)
{
  // A session is listed once however many steps it reports, and the flag keeps a single flush
  // posted for all rows.
  if (!m_dirtyRows.contains(&session))
    m_dirtyRows.append(&session);
  if (m_progressFlushPosted)
    return;
  m_progressFlushPosted = true;
  TPostedCalls::Post(this, [this] { FlushProgress(); });
}

void TCheckEngine::FlushProgress()
{
  // The flag is cleared and the list taken before any refresh, so a report arriving meanwhile goes
  // into a new list with a flush of its own.
  m_progressFlushPosted = false;
  for (TPOP3Thread *session : std::exchange(m_dirtyRows, {}))
    m_progress->Refresh(session);
}

void TCheckEngine::RefreshProgressList()
{
  std::vector<TPOP3Thread *> sessions;
  sessions.reserve(Sessions.size());
  for (const auto &session : Sessions)
    sessions.push_back(session.get());
  m_progress->SetSessions(sessions);
}

void TCheckEngine::ScheduleStatusBar()
{
  // Several changes before the posted call runs end in one StatusBarChanged, whose receivers read
  // the texts below as they are by then.
  if (m_statusBarPosted)
    return;
  m_statusBarPosted = true;
  TPostedCalls::Post(this, [this] {
    m_statusBarPosted = false;
    Q_EMIT StatusBarChanged();
  });
}

QString TCheckEngine::StatusConnectionsText() const
{
  return MessageString(msgConnections) + QLatin1Char(' ') + QString::number(m_connectionCount);
}

// Adds up the messages still to load in sessions that are connecting or logged in. What a closed
// session left unread does not count, and a sum of 0 gives an empty text instead of a zero.
QString TCheckEngine::StatusToLoadText() const
{
  int toLoad = 0;
  for (const auto &session : Sessions)
    if (session->State() == TPOP3Thread::TState::Connecting ||
        session->Client().ProtocolState() != TPop3Client::TProtocolState::Disconnected)
      toLoad += session->ToLoad();
  if (toLoad <= 0)
    return QString();
  return MessageString(msgToLoad) + QLatin1Char(' ') + QString::number(toLoad);
}

QString TCheckEngine::StatusBytesText() const
{
  // Both directions together, as far as AddTraffic has been given them; bytes still in a client's
  // own counters are not included yet.
  return MessageString(msgBytes) + QLatin1Char(' ') + Grouped(m_bytesReceived + m_bytesSent);
}
