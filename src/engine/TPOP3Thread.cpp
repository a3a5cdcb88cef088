#include "engine/TPOP3Thread.h"

#include "app/DebugLog.h"
#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/TCommandItem.h"
#include "engine/TCommandManager.h"
#include "engine/TSessionHost.h"
#include "intl/MessageStrings.h"
#include "message/TMailItem.h"
#include "platform/LogPage.h"

#include <QStringBuilder>

#include <algorithm>

namespace
{
using TRequest = TPop3Client::TRequest;

bool IsFailure(const TPop3Client &client)
{
  return client.ErrorMessage().startsWith(QLatin1Char('-'));
}

// The number before the first blank of a listing line and the text after it.
QPair<QByteArray, QByteArray> SplitListingLine(const QByteArray &line)
{
  const QByteArray trimmed = line.trimmed();
  const qsizetype blank = trimmed.indexOf(' ');
  if (blank < 0)
    return {trimmed, QByteArray()};
  return {trimmed.left(blank), trimmed.mid(blank + 1)};
}
} // namespace

TPOP3Thread::TPOP3Thread(TMailbox &mailbox, TCommandManager &commands, TSessionHost &host,
                         QObject *parent)
    : QObject(parent), m_client(std::make_unique<TPop3Client>()), m_mailbox(&mailbox),
      m_commands(commands), m_host(host)
{
  TPop3Client *client = m_client.get();
  connect(client, &TPop3Client::DisplayLine, this, &TPOP3Thread::OnDisplayLine);
  connect(client, &TPop3Client::RequestDone, this, &TPOP3Thread::OnRequestDone);
  connect(client, &TPop3Client::MessageBegin, this, &TPOP3Thread::OnMessageBegin);
  connect(client, &TPop3Client::MessageLine, this, &TPOP3Thread::OnMessageLine);
  connect(client, &TPop3Client::MessageLines, this, &TPOP3Thread::OnMessageLines);
  connect(client, &TPop3Client::MessageEnd, this, &TPOP3Thread::OnMessageEnd);
  connect(client, &TPop3Client::ListLine, this, &TPOP3Thread::OnListLine);
  connect(client, &TPop3Client::ListEnd, this, &TPOP3Thread::OnListEnd);
  connect(client, &TPop3Client::UidlLine, this, &TPOP3Thread::OnUidlLine);
  connect(client, &TPop3Client::UidlEnd, this, &TPOP3Thread::OnUidlEnd);
  connect(client, &TPop3Client::StateChange, this, &TPOP3Thread::OnStateChange);
  connect(client, &TPop3Client::SessionConnected, this, &TPOP3Thread::OnSessionConnected);
  connect(client, &TPop3Client::SessionClosed, this, &TPOP3Thread::OnSessionClosed);
}

TPOP3Thread::~TPOP3Thread()
{
  m_client->disconnect(this);
  m_client->Abort();
  m_commands.RemoveSession(this);
}

void TPOP3Thread::Start(bool onlyNew)
{
  Name = m_mailbox->Name;
  AccountGUID = m_mailbox->GUID;
  FirstUnseen = 0;
  LastSeen = 0;
  OnlyNew = onlyNew;
  ClosedAfterQuit = false;
  m_host.SelectUidlOrder();
  Reconnect(ssConnecting);
}

void TPOP3Thread::Reconnect(int connectingState)
{
  ConfigureClient();
  m_postProcessQueued = false;
  State = connectingState;
  if (!m_client->Connect())
    Log(QStringLiteral("- The client refused the command in its current state"));
}

void TPOP3Thread::ConfigureClient()
{
  m_client->Host = m_mailbox->Host;
  m_client->Port = QString::number(m_mailbox->ServerPort);
  m_client->UserName = m_mailbox->User;
  m_client->Password = m_mailbox->Pass;
  m_client->TrustedFingerprint = m_mailbox->TrustedFingerprint;
  if (m_mailbox->UseSSL)
    m_client->TlsMode = TPop3Client::TTlsMode::Implicit;
  else if (m_mailbox->UseSTLS)
    m_client->TlsMode = TPop3Client::TTlsMode::StartTls;
  else
    m_client->TlsMode = TPop3Client::TTlsMode::None;
}

void TPOP3Thread::MarkUidl(const QString &uidl)
{
  const auto position = std::lower_bound(
      m_markedUidls.begin(), m_markedUidls.end(), uidl,
      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  if (position != m_markedUidls.end() && position->compare(uidl, Qt::CaseInsensitive) == 0)
    return;
  m_markedUidls.insert(position, uidl);
}

bool TPOP3Thread::IsMarkedUidl(const QString &uidl) const
{
  return std::binary_search(
      m_markedUidls.begin(), m_markedUidls.end(), uidl,
      [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

void TPOP3Thread::Log(const QString &text) const
{
  // Joined in one allocation of the exact size: the Log page keeps a line per command.
  LogLine(m_host.IsListed(*this) ? QString(Name % QLatin1String(": ") % text) : text);
}

// A failing connection reports through several events (the refused request, the state
// change, the close); its result is handed over once.
void TPOP3Thread::PostProcess()
{
  if (m_postProcessQueued)
    return;
  m_postProcessQueued = true;
  m_host.QueuePostProcessing(*this);
}

void TPOP3Thread::ProgressChanged()
{
  m_host.UpdateProgress(*this);
}

// --- status text ---

QString TPOP3Thread::StatusText() const
{
  const QString error = MessageString(msgError) + QLatin1Char(' ') + m_client->ErrorMessage().mid(5);
  switch (State) {
  case ssIdle:
    return m_client->StatusCode() != 0 ? error : MessageString(msgReady);
  case ssConnecting:
  case ssEraseConnecting:
    return MessageString(msgConnecting);
  case ssUserSent:
  case ssEraseUserSent:
    return MessageString(msgLoggingIn);
  case ssPassSent:
  case ssListSent:
  case ssUidlSent:
  case ssEraseStatSent:
  case ssEraseListSent:
  case ssEraseUidlOneSent:
    return MessageString(msgGettingList);
  case ssCommands:
    if (Deleting)
      return CurrentMessage < 1
                 ? MessageString(msgGettingList)
                 : MessageString(msgDeletingMessage).replace(QStringLiteral("%1"), QString::number(CurrentMessage));
    return MessageString(msgReadingMessage)
        .replace(QStringLiteral("%1"), QString::number(qAbs(CurrentMessage)))
        .replace(QStringLiteral("%2"), QString::number(qAbs(MessageCount)));
  case ssQuitSent:
    return MessageString(msgDisconnecting);
  case ssFailed:
    return error;
  case ssCancelled:
    return MessageString(msgCancelled);
  case ssStlsSent: {
    const QString text = MessageString(kStlsStatusRow);
    return text.isEmpty() ? QStringLiteral("Securing the connection...") : text;
  }
  default:
    return MessageString(msgGettingInformation);
  }
}

// --- queue items ---

void TPOP3Thread::Perform(TCommandItem &item)
{
  bool sent = true;
  switch (item.Kind) {
  case TCommandItem::ckRead:
    PerformRead(item);
    sent = m_client->Top();
    break;
  case TCommandItem::ckListUidls:
    m_client->MsgNum = 0;
    sent = m_client->Uidl();
    break;
  case TCommandItem::ckDelete:
    CurrentMessage = item.Argument;
    m_client->MsgNum = item.Argument;
    sent = m_client->Dele();
    break;
  case TCommandItem::ckQuit:
    State = ssQuitSent;
    sent = m_client->Quit();
    break;
  case TCommandItem::ckSaveSeen:
    m_host.SaveSeenList(*this);
    m_commands.PostRunCommand(this);
    break;
  default:
    break;
  }
  if (!sent)
    Log(QStringLiteral("- The client refused the command in its current state"));
  ProgressChanged();
}

void TPOP3Thread::PerformRead(const TCommandItem &item)
{
  CurrentMessage = ReadNumber(item);
  Deleting = false;
  m_client->MsgNum = ReadNumber(item);
  m_client->MsgLines = ReadLines(item);
}

int TPOP3Thread::ReadNumber(const TCommandItem &item) const
{
  return item.MailItem ? item.MailItem->MsgNum : item.Argument;
}

int TPOP3Thread::ReadLines(const TCommandItem &item) const
{
  return item.Lines < 0 ? Settings().MsgLines : item.Lines;
}

bool TPOP3Thread::SendAhead(const TCommandItem &item)
{
  switch (item.Kind) {
  case TCommandItem::ckRead:
    return m_client->SendAhead(TRequest::Top, ReadNumber(item), ReadLines(item));
  case TCommandItem::ckDelete:
    return m_client->SendAhead(TRequest::Dele, item.Argument, 0);
  default:
    return false;
  }
}

bool TPOP3Thread::TimedCheckAllowed(const QDateTime &now) const
{
  if (LoginDelay <= 0 || !LastLogin.isValid())
    return true;
  const qint64 wait = LoginDelay - LastLogin.secsTo(now);
  if (wait <= 0)
    return true;
  Log(QStringLiteral("- Timed check skipped: the server allows one login every %1 seconds, "
                     "the next in %2 seconds")
          .arg(LoginDelay)
          .arg(wait));
  return false;
}

// --- request done ---

void TPOP3Thread::OnRequestDone(TPop3Client::TRequest request, int error)
{
  m_host.AddTraffic(*m_client);
  if (error == 0 && (request == TRequest::Pass || request == TRequest::Apop)) {
    LastLogin = QDateTime::currentDateTimeUtc();
    LoginDelay = m_client->LoginDelay();
  }
  if (error != 0)
    OnRequestFailed(error);
  else
    OnRequestSucceeded();
}

void TPOP3Thread::OnRequestFailed(int error)
{
  Log(QStringLiteral("- Error - ") + QString::number(error));
  if (error != TPop3Client::kStatusError)
    return;
  m_client->Abort(); // does nothing when the connection is already gone
  if (State != ssCancelled)
    State = ssFailed;
  PostProcess();
  ProgressChanged();
}

bool TPOP3Thread::NeedsStartTls() const
{
  return m_client->TlsMode == TPop3Client::TTlsMode::StartTls;
}

// After the greeting: the STLS step first where the account asks for it (the login follows
// once the connection is secured), else the login at once.
void TPOP3Thread::SecureOrLogin()
{
  if (NeedsStartTls()) {
    m_stlsReturnState = State;
    State = ssStlsSent;
    m_client->StartTls();
  } else {
    Login(State);
  }
}

// After the greeting (and the STLS step where the account asks for it): APOP when the
// account wants it and the server offered a time stamp, otherwise USER and PASS.
void TPOP3Thread::Login(int connectingState)
{
  const bool apop = m_mailbox->AuthType == TMailbox::atAPOP && !m_client->Timestamp().isEmpty();
  if (apop)
    m_client->Apop();
  else
    m_client->User();
  switch (connectingState) {
  case ssConnecting:
    State = apop ? ssPassSent : ssUserSent;
    break;
  case ssEraseConnecting:
    State = apop ? ssErasePassSent : ssEraseUserSent;
    break;
  case ssReadMoreConnecting:
    State = apop ? ssCommands : ssReadMoreUserSent;
    break;
  default:
    break;
  }
}

//  state  action on a finished request                       next state
//  1      no connection: log, post-process; STLS; APOP/USER   1 / 19 / 3 / 2
//  2      PASS                                                3
//  3      LIST                                                4
//  4      UIDL                                                5
//  5      end of the listing                                  6
//  6      run the next queued command                         6
//  8      STLS; APOP/USER                                     19 / 10 / 9
//  9      PASS                                                10
//  10     STAT                                                11
//  11     LIST                                                12
//  12     UIDL 1                                              13
//  13     deleting; queue a UIDL list                         6
//  17     as 1                                                19 / 6 / 18
//  18     PASS                                                6
//  19     the connection is secured: APOP/USER of its kind    as 1, 8 or 17
void TPOP3Thread::OnRequestSucceeded()
{
  if (DebugLogEnabled())
    DebugLog(QStringLiteral("PT.Status = ") + QString::number(State));
  switch (State) {
  case ssConnecting:
  case ssReadMoreConnecting:
    if (!m_client->Connected()) {
      Log(QStringLiteral("- No connection"));
      PostProcess();
    } else {
      SecureOrLogin();
    }
    break;
  case ssUserSent:
    m_client->Pass();
    State = ssPassSent;
    break;
  case ssPassSent:
    m_client->MsgNum = 0;
    m_client->List();
    // The UIDL listing needs nothing from the LIST reply: on a pipelining server it goes
    // out with it, and is performed in state 4 as usual.
    m_client->SendAhead(TRequest::Uidl, 0, 0);
    State = ssListSent;
    break;
  case ssListSent:
    m_client->MsgNum = 0;
    m_client->Uidl();
    State = ssUidlSent;
    break;
  case ssUidlSent:
    EndOfListing();
    break;
  case ssCommands:
    m_commands.PostRunCommand(this);
    break;
  case ssEraseConnecting:
    SecureOrLogin();
    break;
  case ssEraseUserSent:
    m_client->Pass();
    State = ssErasePassSent;
    break;
  case ssErasePassSent:
    m_client->Stat();
    State = ssEraseStatSent;
    break;
  case ssEraseStatSent:
    m_client->MsgNum = 0;
    m_client->List();
    State = ssEraseListSent;
    break;
  case ssEraseListSent:
    m_client->MsgNum = 1;
    m_client->Uidl();
    State = ssEraseUidlOneSent;
    break;
  case ssEraseUidlOneSent:
    Deleting = true;
    State = ssCommands;
    m_commands.AddListUidls(this);
    break;
  case ssReadMoreUserSent:
    m_client->Pass();
    State = ssCommands;
    break;
  case ssStlsSent:
    State = m_stlsReturnState;
    Login(State);
    break;
  default:
    break; // idle, QUIT sent, failed, cancelled: the close decides
  }
  ProgressChanged();
}

void TPOP3Thread::EndOfListing()
{
  if (MessageCount == 0) {
    Log(QStringLiteral("- No messages"));
    Phase = 1;
    m_commands.AddSaveSeen(this);
    m_commands.AddQuit(this);
    m_host.ResetTrayHint();
  } else {
    if (MessageCount < 0) {
      MessageCount = m_client->MsgCount();
      CurrentMessage = 0;
    }
    switch (m_host.ChooseMessagesToRead(*this)) {
    case TSessionHost::TReadChoice::All:
      QueueReads(1, MessageCount);
      break;
    case TSessionHost::TReadChoice::UnseenTail:
      QueueReads(FirstUnseen, MessageCount);
      break;
    case TSessionHost::TReadChoice::Nothing:
      break;
    }
    m_commands.AddSaveSeen(this);
    m_commands.AddQuit(this);
    Deleting = false;
  }
  State = ssCommands;
}

void TPOP3Thread::QueueReads(int first, int last)
{
  for (int n = qMax(1, first); n <= last; ++n) {
    m_commands.AddRead(this, n);
    ++ToLoad;
  }
}

// --- client events ---

void TPOP3Thread::OnDisplayLine(const QString &line)
{
  // The password never reaches the log, whatever else the line holds.
  Log(line.contains(QLatin1String("PASS")) ? QStringLiteral("> PASS *****") : line);
}

void TPOP3Thread::OnMessageBegin()
{
  MessageText.truncate(0); // keeps its room: the next message is about as long
}

void TPOP3Thread::OnMessageLine()
{
  MessageText += m_client->LastResponse();
  MessageText += "\r\n";
  m_host.AddTraffic(*m_client);
}

void TPOP3Thread::OnMessageLines()
{
  if (MessageText.isEmpty())
    MessageText = m_client->TakeMessageLines(); // already of its exact size
  else
    MessageText += m_client->TakeMessageLines();
  m_host.AddTraffic(*m_client);
}

void TPOP3Thread::OnMessageEnd()
{
  // Exactly the received size: entries keep their text for the whole check.
  QByteArray text;
  if (MessageText.capacity() == MessageText.size()) {
    text = std::exchange(MessageText, {});
  } else {
    text = QByteArray(MessageText.constData(), MessageText.size());
    MessageText.truncate(0);
  }
  TMailItem *item = CurrentCommand ? CurrentCommand->MailItem : nullptr;
  if (item) {
    item->ReplaceText(text);
    m_host.EntryUpdated(*this, *item);
    Phase = 0;
    return;
  }
  if (ParseMessage)
    ParseMessage(*this, text);
  else
    RawMessages.append(text);
  ToLoad = qMax(0, ToLoad - 1);
}

void TPOP3Thread::OnListLine()
{
  if (Phase != 0)
    return;
  bool ok = false;
  qint64 size = SplitListingLine(m_client->LastResponse()).second.trimmed().toLongLong(&ok);
  if (!ok)
    size = -1;
  Sizes.append(size);
  if (size > 0)
    TotalSize += size;
}

void TPOP3Thread::OnListEnd()
{
  if (Phase == 0) {
    MessageCount = int(Sizes.size());
    Log(QStringLiteral("Messages: ") + QString::number(MessageCount));
  }
  ProgressChanged();
}

void TPOP3Thread::OnUidlLine()
{
  const auto [numberText, rest] = SplitListingLine(m_client->LastResponse());
  bool ok = false;
  int msgNum = numberText.toInt(&ok);
  if (!ok)
    msgNum = 0;
  QByteArray uidlBytes = rest;
  if (const qsizetype comma = uidlBytes.indexOf(','); comma >= 0)
    uidlBytes.truncate(comma);
  const QString uidl = QString::fromUtf8(uidlBytes.trimmed());
  if (State == ssCommands && Phase != 0) {
    if (IsMarkedUidl(uidl))
      m_commands.AddDelete(this, msgNum);
  } else {
    ServerUIDLs.append(uidl);
    m_host.UidlReceived(*this, msgNum, uidl);
  }
  if (DebugLogEnabled()) { // once per message on the server: build no text for nothing
    DebugLog(QStringLiteral("FirstUnreadMessage = ") + QString::number(FirstUnseen));
    DebugLog(QStringLiteral("LastReadMessage = ") + QString::number(LastSeen));
  }
  m_host.AddTraffic(*m_client);
}

void TPOP3Thread::OnUidlEnd()
{
  if (Phase == 1 || Phase == 2) {
    m_commands.AddQuit(this);
    ++Phase;
  } else if (Phase == 0 && OnlyNew) {
    m_host.UidlListEnded(*this);
  }
}

// A login refused by the server leaves the client waiting for USER again with the server's
// error; the connection is then over for us, even before the server closes it.
void TPOP3Thread::OnStateChange()
{
  const auto busy = m_client->BusyState();
  const auto protocol = m_client->ProtocolState();
  if (busy != TPop3Client::TBusyState::Ready && busy != TPop3Client::TBusyState::Aborting)
    return;
  if (protocol != TPop3Client::TProtocolState::Disconnected &&
      protocol != TPop3Client::TProtocolState::WaitingUser)
    return;
  if (!IsFailure(*m_client) || State == ssFailed || State == ssCancelled)
    return;
  State = ssFailed;
  ProgressChanged();
  PostProcess();
  m_host.UpdateCommandStates();
}

void TPOP3Thread::OnSessionConnected(int)
{
  m_host.UpdateCommandStates();
}

void TPOP3Thread::OnSessionClosed()
{
  if (m_client->BusyState() != TPop3Client::TBusyState::Aborting &&
      (IsFailure(*m_client) || State == ssPassSent || State == ssCommands))
    State = ssFailed;
  ClosedAfterQuit = State == ssQuitSent;
  // A cancel keeps its own text: the close of an aborted connection arrives after it.
  if (State != ssFailed && State != ssCancelled)
    State = ssIdle;
  ProgressChanged();
  if (Phase == 3)
    Phase = 0;
  if (Phase != 0 || State == ssFailed) {
    if (Phase == 1)
      Phase = 2;
    PostProcess();
  } else {
    m_host.ReopenSeenTable();
    Phase = 1;
  }
  m_host.ConnectionClosed(*this);
  m_host.UpdateCommandStates();
}
