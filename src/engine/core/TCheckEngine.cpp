#include "engine/core/TCheckEngine.h"

#include "app/DebugLog.h"
#include "app/PasswordStore.h"
#include "app/ProgramFolders.h"
#include "app/Settings.h"
#include "engine/TPOP3Thread.h"
#include "engine/core/TPrompt.h"
#include "intl/MessageStrings.h"
#include "message/AddWithParsing.h"
#include "message/HeaderParsing.h"
#include "message/TMailItem.h"
#include "platform/LogPage.h"
#include "platform/Registry.h"
#include "rules/RuleFiles.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

const QString kProgramCaption = QStringLiteral("Vantrel");

QString ConfirmationCaption()
{
  return QStringLiteral("Vantrel: ") + MessageString(msgConfirmation);
}

QString Grouped(qint64 number) { return QLocale().toString(qlonglong(number)); }

// The deleted-mails log keeps one line per field.
QString OneLine(QString text)
{
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

} // namespace

TCheckEngine::TCheckEngine(const QString &applicationDataFolder, QObject *parent)
    : QObject(parent), Tables(applicationDataFolder), Evaluator(Rules, Tables, Lists),
      m_applicationDataFolder(applicationDataFolder)
{
  Commands.EndOfSession = [this](TPOP3Thread *session) { EndOfSession(session); };
  Evaluator.Hooks.MarkedUidlChanged = [this](TMailItem &entry, bool marked) {
    MarkedUidlChanged(entry, marked);
  };
  Evaluator.Hooks.RefreshCommandStates = [this] { UpdateCommandStates(); };
  Evaluator.Hooks.RedrawMessageList = [this] {
    if (Lists.RepaintView)
      Lists.RepaintView();
  };
  tmCheck.setInterval(1000);
  connect(&tmCheck, &QTimer::timeout, this, &TCheckEngine::OnCheckTimer);
}

TCheckEngine::~TCheckEngine()
{
  // Sessions refer to the queue, the accounts and this host: they go first.
  tmCheck.stop();
  Sessions.clear();
  WriteDeferredSeen();
  Tables.CloseTables();
}

void TCheckEngine::LoadAccounts(PasswordStore *passwords)
{
  Registry registry;
  Mailboxes.clear();
  LoadMailboxes(Mailboxes, qMax<qint64>(0, registry.readNumber(QStringLiteral("Mailboxes"))),
                registry, passwords);
}

void TCheckEngine::LoadRules()
{
  Rules.Clear();
  ReadRulesList(Rules, RulesFolder(m_applicationDataFolder));
}

bool TCheckEngine::OpenTables() { return Tables.OpenTables(); }

bool TCheckEngine::Ask(const QString &caption, const QString &text)
{
  return m_prompt != nullptr && m_prompt->AskYesNo(caption, text);
}

void TCheckEngine::Notice(const QString &caption, const QString &text)
{
  if (m_prompt)
    m_prompt->ShowNotice(caption, text);
  else
    LogLine(text);
}

void TCheckEngine::PostCheck(int skipSync)
{
  QMetaObject::invokeMethod(this, [this, skipSync] { WMCheck(skipSync); }, Qt::QueuedConnection);
}

void TCheckEngine::PostCheckCommand()
{
  QMetaObject::invokeMethod(this, &TCheckEngine::WmCheckCommand, Qt::QueuedConnection);
}

// --- sessions ---

void TCheckEngine::StartSession(TMailbox &account, bool onlyNew)
{
  auto created = std::make_unique<TPOP3Thread>(account, Commands, *this);
  TPOP3Thread *session = created.get();
  session->ParseMessage = [this](TPOP3Thread &owner, const QByteArray &text) {
    ParseMessage(owner, text);
  };
  session->Start(onlyNew);
  CountConnection(*session);
  if (!onlyNew)
    ReplacePreviousSessions(account, session);
  for (TProgressRow &row : ProgressRows)
    if (row.Caption == account.Name) {
      row.Session = session;
      break;
    }
  if (Lists.SetViewCount)
    Lists.SetViewCount(Lists.ShownMessages.Count());
  Sessions.push_back(std::move(created));
  Q_EMIT SessionStarted(session);
}

void TCheckEngine::ReplacePreviousSessions(const TMailbox &account,
                                           const TPOP3Thread *replacement)
{
  std::vector<TPOP3Thread *> previous;
  for (const auto &session : Sessions)
    if (session.get() != replacement && session->Name() == account.Name)
      previous.push_back(session.get());
  for (TPOP3Thread *session : previous) {
    if (!session->Client().IsReady())
      session->Client().Abort();
    Lists.RemoveMailbox(session->AccountGUID(), session);
    std::vector<TMailItem *> left;
    for (TMailItem *entry : Lists.AllMessages)
      if (entry->Session == session)
        left.push_back(entry);
    for (TMailItem *entry : left)
      Lists.RemoveEntry(entry);
    std::erase_if(ProgressRows, [session](const TProgressRow &row) { return row.Session == session; });
    FreeSession(session);
  }
}

void TCheckEngine::FreeSession(TPOP3Thread *session)
{
  m_postProcessing.removeAll(session);
  m_dirtyRows.removeAll(session);
  m_afterClose.remove(session);
  // The close of a freed session's connection never reaches us: count it down here.
  if (m_openSessions.remove(session)) {
    ConnectionCount = qMax(0, ConnectionCount - 1);
    ScheduleStatusBar();
  }
  std::erase_if(Sessions, [session](const auto &owned) { return owned.get() == session; });
}

void TCheckEngine::CountConnection(TPOP3Thread &session)
{
  m_openSessions.insert(&session);
  ++ConnectionCount;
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

TPOP3Thread *TCheckEngine::SessionOf(const TMailbox &account) const
{
  for (const auto &session : Sessions)
    if (&session->Mailbox() == &account)
      return session.get();
  return nullptr;
}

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
  const int index = source.MsgNum - 1;
  if (index >= 0 && index < session.Sizes().size())
    source.Size = int(session.Sizes().at(index));
  if (index >= 0 && index < session.ServerUIDLs().size())
    source.UIDL = session.ServerUIDLs().at(index);

  TParseContext context{Lists, Decoder, {}, {}};
  context.Settings.MsgLines = settings.MsgLines;
  context.Settings.DecodeText = settings.DecodeText;
  context.Settings.ResortOnAdding = settings.ResortOnAdding;
  context.Hooks.EvaluateNewMessage = [this](TMailItem &entry) {
    Evaluator.EvaluateNewMessage(entry);
  };
  context.Hooks.RecordSeen = [this](const QString &mailboxName, const QString &uidl) {
    Tables.RecordSeen(mailboxName, uidl);
  };
  // The rules may look the sender up several times: the lists are checked for changes by
  // other connections once per message, not once per look-up.
  Tables.BeginListLookups();
  const TMailItem *entry = AddWithParsing(source, session.Messages(), context);
  Tables.EndListLookups();
  if (entry != nullptr && EntryParsed)
    EntryParsed(*entry);
}

void TCheckEngine::EndOfSession(TPOP3Thread *session)
{
  if (session->Phase() != TPOP3Thread::TPhase::Check || !session->OnlyNew() ||
      session->FirstUnseen() <= 0)
    return;
  m_newMailNotices.append(
      {session->Name(), session->MessageCount() - session->FirstUnseen() + 1});
  QMetaObject::invokeMethod(this, &TCheckEngine::WmNewMail, Qt::QueuedConnection);
}

QList<QPair<QString, int>> TCheckEngine::TakeNewMailNotices()
{
  return std::exchange(m_newMailNotices, {});
}

// --- the session host ---

void TCheckEngine::QueuePostProcessing(TPOP3Thread &session)
{
  m_postProcessing.append(&session);
  QMetaObject::invokeMethod(this, &TCheckEngine::WmDestroyThread, Qt::QueuedConnection);
}

void TCheckEngine::AddTraffic(TPop3Client &client)
{
  BytesReceived += client.BytesReceived();
  BytesSent += client.BytesSent();
  client.ResetCounters();
  ScheduleStatusBar();
}

void TCheckEngine::ConnectionClosed(TPOP3Thread &session)
{
  m_openSessions.remove(&session);
  ConnectionCount = qMax(0, ConnectionCount - 1);
  ScheduleStatusBar();
  if (auto pending = m_afterClose.find(&session); pending != m_afterClose.end()) {
    std::function<void()> start = std::move(pending.value());
    m_afterClose.erase(pending);
    // The session is the context: one replaced before the call runs cancels it.
    QMetaObject::invokeMethod(&session, std::move(start), Qt::QueuedConnection);
  }
}

bool TCheckEngine::IsListed(const TPOP3Thread &session) const
{
  return std::any_of(Sessions.begin(), Sessions.end(),
                     [&session](const auto &owned) { return owned.get() == &session; });
}

void TCheckEngine::ResetTrayHint() { Q_EMIT TrayHintChanged(MainWindowCaption()); }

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

bool TCheckEngine::IsIdle() const
{
  return m_postProcessing.isEmpty() && m_afterClose.isEmpty() && !IsBusy();
}

void TCheckEngine::UpdateCommandStates()
{
  const bool busy = IsBusy();
  const bool erase = Lists.MarkedCount > 0;
  const bool changed = erase != m_eraseMarkedEnabled || busy == m_optionsEnabled;
  m_eraseMarkedEnabled = erase;
  m_optionsEnabled = !busy;
  // Timed checks count from the end of the previous run.
  if (m_optionsEnabled != tmCheck.isActive()) {
    TickCounter = 0;
    if (TimedChecksAllowed && Settings().AutoCheck && !busy)
      tmCheck.start();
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

void TCheckEngine::WmRunCommand(TPOP3Thread *session) { Commands.RunNextItem(session); }

void TCheckEngine::WmDestroyThread()
{
  if (!m_postProcessing.isEmpty()) {
    TPOP3Thread *session = m_postProcessing.takeFirst();
    const int row = RowOf(session);
    if (row >= 0)
      WmUpdateProgress(row);
    if (session->EraseCompleted() && !session->MarkedUIDLs().isEmpty())
      EraseResult(*session);
    Commands.RemoveSession(session);
    LogLine(QStringLiteral("- Working threads - ") + QString::number(Sessions.size()));
  }
  if (Lists.AllMessages.IsEmpty())
    Q_EMIT PreviewCleared();
  UpdateCommandStates();
}

void TCheckEngine::WmNewMail() { Q_EMIT NewMail(); }

void TCheckEngine::WmCheckCommand()
{
  if (Mailboxes.empty()) {
    Notice(kProgramCaption, MessageStringLines(msgNoMailboxes));
    Q_EMIT OpenMailboxOptionsRequested();
    return;
  }
  Q_EMIT RestoreRequested();
  const bool userMarks =
      std::any_of(Lists.AllMessages.begin(), Lists.AllMessages.end(), [](const TMailItem *entry) {
        return entry->Decision == decUser && entry->Mark == markDelete;
      });
  if (userMarks && !Ask(kProgramCaption, MessageStringLines(msgMarksClearedQuestion)))
    return;
  PostCheck(0);
}

void TCheckEngine::WMCheck(int skipSync)
{
  Lists.Clear();
  // There is no address book synchronization in this build: the check follows at once.
  if (skipSync != 1 && Settings().WABSync == 0)
    LogLine(QStringLiteral("StartWABSync from WMCheck"));
  for (const auto &account : Mailboxes) {
    if (!account->AutoCheck)
      continue;
    StartSession(*account, false);
    UpdateCommandStates();
  }
  QMetaObject::invokeMethod(this, [this] { WmUpdateProgress(-1); }, Qt::QueuedConnection);
  TickCounter = 0;
}

void TCheckEngine::CheckOneAccount(int accountIndex)
{
  if (accountIndex < 0 || accountIndex >= int(Mailboxes.size()))
    return;
  StartSession(*Mailboxes[size_t(accountIndex)], false);
  WmUpdateProgress(RowOf(Sessions.back().get()));
  UpdateCommandStates();
  Q_EMIT RestoreRequested();
}

void TCheckEngine::OnCheckTimer()
{
  if (++TickCounter < Settings().CheckEvery)
    return;
  TickCounter = 0;
  QMetaObject::invokeMethod(this, &TCheckEngine::WmTimedCheck, Qt::QueuedConnection);
}

void TCheckEngine::WmTimedCheck()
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
  if (started)
    Tables.ReopenSeen();
  WmUpdateProgress(-1);
}

void TCheckEngine::ReuseSession(TPOP3Thread &session)
{
  RunWhenClientFree(session, [this, &session] {
    session.StartTimedCheck();
    CountConnection(session);
    UpdateProgress(session);
  });
}

void TCheckEngine::Cancel()
{
  for (const auto &session : Sessions)
    if (m_openSessions.contains(session.get()) ||
        session->State() == TPOP3Thread::TState::Connecting)
      CancelSession(*session);
}

void TCheckEngine::CancelSession(TPOP3Thread &session)
{
  m_afterClose.remove(&session);
  session.Cancel();
  QueuePostProcessing(session);
}

// --- seen-message tracking ---

int TCheckEngine::ViewedNumber(const TPOP3Thread &session)
{
  return session.FirstUnseen() >= 1 ? session.FirstUnseen() - 1 : session.LastSeen();
}

void TCheckEngine::UidlReceived(TPOP3Thread &session, int msgNum, const QString &uidl)
{
  const int seen = Tables.CountSeen(uidl);
  session.NoteSeen(msgNum, seen > 0);
}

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
  RemoveVanishedEntries(session);
  if (Settings().DoNotShowRead)
    AdjustViewedLine(session);
}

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
  for (const TMailItem *entry : vanished)
    Lists.RemoveEntry(const_cast<TMailItem *>(entry));
  std::erase_if(session.Messages(),
                [&vanished](const auto &owned) { return vanished.contains(owned.get()); });
  Lists.RebuildShownList();
}

TMailItem *TCheckEngine::ViewedLineOf(const TPOP3Thread &session) const
{
  for (TMailItem *entry : Lists.AllMessages)
    if (entry->IsViewedLine() && entry->Session == &session)
      return entry;
  return nullptr;
}

void TCheckEngine::AdjustViewedLine(TPOP3Thread &session)
{
  TMailItem *line = ViewedLineOf(session);
  const int number = ViewedNumber(session);
  if (line == nullptr || line->HiddenCount == number)
    return;
  Lists.RemoveViewedLine(line);
  if (number > 0)
    Lists.AddViewedLine(&session, session.Name(), number);
  Lists.RebuildShownList();
}

void TCheckEngine::SaveSeenList(TPOP3Thread &session)
{
  if (DeferSeenWrites)
    m_deferredSeenCleanups.append({session.Name(), session.ServerUIDLs()});
  else
    Tables.CleanupSeen(session.Name(), session.ServerUIDLs());
}

void TCheckEngine::ReopenSeenTable()
{
  if (!DeferSeenWrites)
    Tables.ReopenSeen();
}

void TCheckEngine::WriteDeferredSeen()
{
  for (const auto &[accountName, serverUidls] : std::exchange(m_deferredSeenCleanups, {}))
    Tables.CleanupSeen(accountName, serverUidls);
  Tables.ReopenSeen(); // the records no cleanup wrote
}

void TCheckEngine::pmShowAllMessages(TMailItem *viewedLine)
{
  if (viewedLine == nullptr || !viewedLine->IsViewedLine() || viewedLine->Session == nullptr)
    return;
  TPOP3Thread &session = *viewedLine->Session;
  if (session.QueueHiddenReads(session.LastSeen())) {
    RunWhenClientFree(session, [this, &session] {
      session.StartShowAll();
      CountConnection(session);
      UpdateProgress(session);
    });
  }
  Lists.RemoveViewedLine(viewedLine);
}

void TCheckEngine::pmSwitchOff()
{
  if (!Ask(ConfirmationCaption(), MessageStringLines(msgSwitchOffShownQuestion)))
    return;
  Settings().DoNotShowRead = false;
  SaveSettings(false);
}

// --- erasing ---

void TCheckEngine::SetEntryMark(TMailItem *entry, bool marked)
{
  if (entry == nullptr || entry->IsViewedLine())
    return;
  Lists.SetMark(entry, marked ? markDelete : markNone);
  MarkedUidlChanged(*entry, marked);
  UpdateCommandStates();
}

void TCheckEngine::MarkedUidlChanged(TMailItem &entry, bool marked)
{
  TPOP3Thread *session = entry.Session;
  if (session == nullptr)
    return;
  if (marked) {
    session->MarkUidl(entry.UIDL);
    return;
  }
  const QStringList kept = session->MarkedUIDLs();
  session->ClearMarkedUidls();
  for (const QString &uidl : kept)
    if (uidl.compare(entry.UIDL, Qt::CaseInsensitive) != 0)
      session->MarkUidl(uidl);
}

void TCheckEngine::tbEraseMarkedClick()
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
  QSet<const TMailItem *> erasedSet;
  QList<const TMailItem *> erased;
  const bool keepHistory = Settings().KeepHistory;
  for (TMailItem *entry : Lists.AllMessages) {
    if (entry->IsViewedLine() || entry->MailboxGUID != session.AccountGUID() ||
        !session.IsMarkedUidl(entry->UIDL))
      continue;
    session.EntryErased(entry->Size);
    if (entry->Mark == markDelete)
      Lists.MarkedCount = qMax(0, Lists.MarkedCount - 1);
    if (keepHistory)
      RecordDeleted(session, *entry);
    erasedSet.insert(entry);
    erased.append(entry);
  }
  const auto leaving = [&erasedSet](const TMailItem *entry) { return erasedSet.contains(entry); };
  Lists.AllMessages.RemoveIf(leaving);
  Lists.ShownMessages.RemoveIf(leaving);
  if (Lists.SetViewCount)
    Lists.SetViewCount(Lists.ShownMessages.Count());
  if (Lists.RepaintView)
    Lists.RepaintView();
  session.ClearMarkedUidls();
  Q_EMIT MessagesErased(session.Name(), erased);
}

void TCheckEngine::RecordDeleted(const TPOP3Thread &session, const TMailItem &entry)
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
  Tables.AppendDeleted(row);
}

// --- loading more lines ---

void TCheckEngine::tbLoadNextLinesClick(TMailItem *selected)
{
  if (selected == nullptr || selected->IsViewedLine() || selected->Session == nullptr)
    return;
  selected->Lines += Settings().NextLines;
  TPOP3Thread &session = *selected->Session;
  if (m_openSessions.contains(&session)) {
    Commands.InsertReadForEntry(&session, selected, selected->Lines);
    Q_EMIT ShowPreviewPage();
    return;
  }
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
  Q_EMIT EntryTextUpdated(&entry);
}

// --- progress list and status bar ---

int TCheckEngine::RowOf(const TPOP3Thread *session) const
{
  for (size_t i = 0; i < ProgressRows.size(); ++i)
    if (ProgressRows[i].Session == session)
      return int(i);
  return -1;
}

// Sessions report many small steps; the rows are refreshed once per turn of the event loop.
void TCheckEngine::UpdateProgress(TPOP3Thread &session)
{
  if (!m_dirtyRows.contains(&session))
    m_dirtyRows.append(&session);
  if (m_progressFlushPosted)
    return;
  m_progressFlushPosted = true;
  QMetaObject::invokeMethod(this, &TCheckEngine::FlushProgress, Qt::QueuedConnection);
}

void TCheckEngine::FlushProgress()
{
  m_progressFlushPosted = false;
  const QList<TPOP3Thread *> dirty = std::exchange(m_dirtyRows, {});
  for (TPOP3Thread *session : dirty) {
    const int row = RowOf(session);
    if (row >= 0)
      WmUpdateProgress(row);
  }
}

void TCheckEngine::WmUpdateProgress(int rowIndex)
{
  if (rowIndex < 0) {
    ProgressRows.clear();
    for (const auto &session : Sessions) {
      TProgressRow row;
      row.Caption = session->Name();
      row.Session = session.get();
      row.Status = session->StatusText();
      if (session->MessageCount() >= 1)
        row.Messages = Grouped(session->MessageCount());
      if (session->TotalSize() > 0)
        row.TotalSize = Grouped(session->TotalSize());
      ProgressRows.push_back(row);
    }
    Q_EMIT ProgressListRebuilt();
    return;
  }
  if (rowIndex >= int(ProgressRows.size()) || ProgressRows[size_t(rowIndex)].Session == nullptr)
    return;
  FillRow(ProgressRows[size_t(rowIndex)]);
  Q_EMIT ProgressRowChanged(rowIndex);
}

void TCheckEngine::FillRow(TProgressRow &row) const
{
  const TPOP3Thread &session = *row.Session;
  row.Status = session.StatusText();
  if (session.MessageCount() < 0 || session.State() == TPOP3Thread::TState::Failed) {
    row.Messages.clear();
    row.TotalSize.clear();
  } else {
    // The counts seldom change while a session reads, and their texts (in the locale's format)
    // cost more than the rest of the row: they are made again only when the counts change.
    if (row.Messages.isEmpty() || row.MessagesShown != session.MessageCount()) {
      row.Messages = Grouped(session.MessageCount());
      row.MessagesShown = session.MessageCount();
    }
    if (row.TotalSize.isEmpty() || row.TotalSizeShown != session.TotalSize()) {
      row.TotalSize = Grouped(session.TotalSize());
      row.TotalSizeShown = session.TotalSize();
    }
  }
}

void TCheckEngine::ScheduleStatusBar()
{
  if (m_statusBarPosted)
    return;
  m_statusBarPosted = true;
  QMetaObject::invokeMethod(this, [this] {
    m_statusBarPosted = false;
    Q_EMIT StatusBarChanged();
  }, Qt::QueuedConnection);
}

QString TCheckEngine::StatusConnectionsText() const
{
  return MessageString(msgConnections) + QLatin1Char(' ') + QString::number(ConnectionCount);
}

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
  return MessageString(msgBytes) + QLatin1Char(' ') + Grouped(BytesReceived + BytesSent + NewsBytes);
}
