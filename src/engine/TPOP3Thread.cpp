#include "engine/TPOP3Thread.h"

#include "app/DebugLog.h"
#include "app/OAuth2Providers.h"
#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/TCommandItem.h"
#include "engine/TCommandManager.h"
#include "engine/TSessionHost.h"
#include "intl/MessageStrings.h"
#include "message/TMailItem.h"
#include "platform/LogPage.h"

#include <QPointer>
#include <QStringBuilder>

#include <algorithm>

namespace
{
using TRequest = TPop3Client::TRequest;
using TState = TPOP3Thread::TState;
using TPhase = TPOP3Thread::TPhase;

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
  m_name = m_mailbox->Name;
  m_accountGuid = m_mailbox->GUID;
  m_firstUnseen = 0;
  m_lastSeen = 0;
  m_onlyNew = onlyNew;
  m_closedAfterQuit = false;
  m_host.SelectUidlOrder();
  Connect(TState::Connecting);
}

void TPOP3Thread::StartTimedCheck()
{
  m_onlyNew = true;
  m_firstUnseen = 0;
  m_lastSeen = 0;
  m_closedAfterQuit = false;
  m_phase = TPhase::Check;
  m_messageCount = -1;
  m_totalSize = 0;
  m_sizes.clear();
  m_serverUidls.clear();
  Connect(TState::Connecting);
}

void TPOP3Thread::StartErase()
{
  m_phase = TPhase::Erase;
  m_currentMessage = 0;
  m_closedAfterQuit = false;
  Connect(TState::EraseConnecting);
}

void TPOP3Thread::StartReadMore(TMailItem &entry, int lines)
{
  m_phase = TPhase::ReadMore;
  m_commands.RemoveSession(this);
  m_commands.InsertReadForEntry(this, &entry, lines);
  m_commands.AddQuit(this);
  m_closedAfterQuit = false;
  Connect(TState::ReadMoreConnecting);
}

bool TPOP3Thread::QueueHiddenReads(int last)
{
  if (m_client->Connected() && !Quitting()) {
    LogLine(QStringLiteral("Requesting messages from ") + QString::number(last) +
            QStringLiteral(" to 1"));
    // Inserted at the front from the last down, so they run next in ascending order.
    for (int n = last; n >= 1; --n)
      m_commands.InsertRead(this, n);
    m_toLoad += qMax(0, last);
    return false;
  }
  m_phase = TPhase::ShowAll;
  m_deleting = false;
  m_currentMessage = 1;
  m_commands.RemoveSession(this);
  LogLine(QStringLiteral("Requesting messages from 1 to ") + QString::number(last));
  QueueReads(1, last);
  m_commands.AddQuit(this);
  m_closedAfterQuit = false;
  return true;
}

void TPOP3Thread::StartShowAll()
{
  Connect(TState::ReadMoreConnecting);
}

void TPOP3Thread::Cancel()
{
  m_client->Abort();
  m_state = TState::Cancelled;
}

void TPOP3Thread::Connect(TState connectingState)
{
  ConfigureClient();
  m_postProcessQueued = false;
  ++m_tokenRequest;
  m_tokenRenewed = false;
  m_signInNeeded = false;
  m_state = connectingState;
  if (!m_client->Connect())
    Log(QStringLiteral("- The client refused the command in its current state"));
}

bool TPOP3Thread::EraseCompleted() const
{
  return m_closedAfterQuit && (m_phase == TPhase::Erased || m_phase == TPhase::ReadMore) &&
         m_state != TState::Cancelled && !HasFailed();
}

bool TPOP3Thread::Quitting() const
{
  return m_currentCommand && m_currentCommand->Kind == TCommandItem::ckQuit;
}

void TPOP3Thread::NoteSeen(int msgNum, bool seen)
{
  if (m_firstUnseen == 0 && !seen)
    m_firstUnseen = msgNum;
  if (seen)
    m_lastSeen = msgNum;
}

void TPOP3Thread::EntryErased(qint64 size)
{
  --m_messageCount;
  m_totalSize -= size;
}

void TPOP3Thread::CommandsRemoved(std::optional<int> kind)
{
  if (m_currentCommand && (!kind || m_currentCommand->Kind == *kind))
    m_currentCommand.reset();
}

void TPOP3Thread::ConfigureClient()
{
  m_client->Host = m_mailbox->Host;
  m_client->Port = QString::number(m_mailbox->ServerPort);
  m_client->UserName = m_mailbox->User;
  m_client->Password = m_mailbox->Pass;
  m_client->TrustedFingerprint = m_mailbox->TrustedFingerprint;
  m_client->AccessToken.clear();
  m_client->AuthTwoStep = m_mailbox->UsesOAuth2() && OAuth2Providers::For(*m_mailbox).AuthTwoStep;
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
  LogLine(m_host.IsListed(*this) ? QString(m_name % QLatin1String(": ") % text) : text);
}

// The one way into the failed state. A failing connection reports through several events
// (the refused request, the state change, the close): the connection is dropped, and its
// result is handed over once. A cancel keeps its own state.
void TPOP3Thread::Fail()
{
  m_client->Abort(); // does nothing when the connection is already gone
  if (m_state != TState::Cancelled)
    m_state = TState::Failed;
  PostProcess();
  ProgressChanged();
}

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
  const QString error = MessageString(msgError) + QLatin1Char(' ') + Failure().Text;
  switch (m_state) {
  case TState::Idle:
    return HasFailed() ? error : MessageString(msgReady);
  case TState::Connecting:
  case TState::EraseConnecting:
    return MessageString(msgConnecting);
  case TState::UserSent:
  case TState::EraseUserSent:
    return MessageString(msgLoggingIn);
  case TState::PassSent:
  case TState::ListSent:
  case TState::UidlSent:
  case TState::EraseStatSent:
  case TState::EraseListSent:
  case TState::EraseUidlOneSent:
    return MessageString(msgGettingList);
  case TState::Commands:
    if (m_deleting)
      return m_currentMessage < 1
                 ? MessageString(msgGettingList)
                 : MessageString(msgDeletingMessage)
                       .replace(QStringLiteral("%1"), QString::number(m_currentMessage));
    return MessageString(msgReadingMessage)
        .replace(QStringLiteral("%1"), QString::number(qAbs(m_currentMessage)))
        .replace(QStringLiteral("%2"), QString::number(qAbs(m_messageCount)));
  case TState::QuitSent:
    return MessageString(msgDisconnecting);
  case TState::Failed:
    return error;
  case TState::Cancelled:
    return MessageString(msgCancelled);
  case TState::StlsSent: {
    // Until a language table carries this row, the English text below is shown.
    const QString text = MessageString(msgSecuringConnection);
    return text.isEmpty() ? QStringLiteral("Securing the connection...") : text;
  }
  default:
    return MessageString(msgGettingInformation);
  }
}

// --- queue items ---

void TPOP3Thread::Perform(TCommandItem performed)
{
  m_currentCommand = std::move(performed);
  const TCommandItem &item = *m_currentCommand;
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
    m_currentMessage = item.Argument;
    m_client->MsgNum = item.Argument;
    sent = m_client->Dele();
    break;
  case TCommandItem::ckQuit:
    m_state = TState::QuitSent;
    sent = m_client->Quit();
    break;
  case TCommandItem::ckSaveSeen:
    m_host.SaveSeenList(*this);
    m_commands.PostRunNextItem(this);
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
  m_currentMessage = ReadNumber(item);
  m_deleting = false;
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
  if (m_loginDelay <= 0 || !m_lastLogin.isValid())
    return true;
  const qint64 wait = m_loginDelay - m_lastLogin.secsTo(now);
  if (wait <= 0)
    return true;
  Log(QStringLiteral("- Timed check skipped: the server allows one login every %1 seconds, "
                     "the next in %2 seconds")
          .arg(m_loginDelay)
          .arg(wait));
  return false;
}

// --- request done ---

void TPOP3Thread::OnRequestDone(TPop3Client::TRequest request, bool ok)
{
  m_host.AddTraffic(*m_client);
  if (ok && (request == TRequest::Pass || request == TRequest::Apop || request == TRequest::Auth)) {
    m_lastLogin = QDateTime::currentDateTimeUtc();
    m_loginDelay = m_client->LoginDelay();
  }
  if (ok) {
    OnRequestSucceeded();
    return;
  }
  if (RetryWithRenewedToken(request))
    return;
  Log(QStringLiteral("- Error - ") + Failure().Text);
  Fail();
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
    m_stlsReturnState = m_state;
    m_state = TState::StlsSent;
    m_client->StartTls();
  } else {
    Login(m_state);
  }
}

// After the greeting (and the STLS step where the account asks for it): APOP when the
// account wants it and the server offered a time stamp, otherwise USER and PASS.
void TPOP3Thread::Login(TState connectingState)
{
  const bool token = m_mailbox->UsesOAuth2();
  const bool apop =
      token || (m_mailbox->AuthType == TMailbox::atAPOP && !m_client->Timestamp().isEmpty());
  if (token)
    LoginWithToken(false);
  else if (apop)
    m_client->Apop();
  else
    m_client->User();
  switch (connectingState) {
  case TState::Connecting:
    m_state = apop ? TState::PassSent : TState::UserSent;
    break;
  case TState::EraseConnecting:
    m_state = apop ? TState::ErasePassSent : TState::EraseUserSent;
    break;
  case TState::ReadMoreConnecting:
    m_state = apop ? TState::Commands : TState::ReadMoreUserSent;
    break;
  default:
    break;
  }
}

// An account that signs in with OAuth2 logs in with one AUTH, like APOP in one step; it
// never falls back to a password, which such an account does not have.
void TPOP3Thread::LoginWithToken(bool renew)
{
  const TPop3Client::TSaslMechanism mechanism = m_client->OfferedTokenMechanism();
  if (mechanism == TPop3Client::TSaslMechanism::None) {
    m_client->FailLogin(QStringLiteral("The server offers no OAuth2 login (neither XOAUTH2 nor "
                                       "OAUTHBEARER in its SASL capability)"));
    return;
  }
  if (!AccessTokens) {
    m_client->FailLogin(QStringLiteral("No OAuth2 access token can be had here"));
    return;
  }
  m_tokenRenewed = renew;
  const quint64 request = ++m_tokenRequest;
  QPointer<TPOP3Thread> self(this);
  AccessTokens(*m_mailbox, renew, [self, request, mechanism](const TAccessTokenAnswer &answer) {
    if (self && self->m_tokenRequest == request)
      self->SendToken(mechanism, answer);
  });
}

void TPOP3Thread::SendToken(TPop3Client::TSaslMechanism mechanism, const TAccessTokenAnswer &answer)
{
  if (!answer.Ok()) {
    m_signInNeeded = answer.SignInNeeded;
    // The connection may have dropped meanwhile: its close then ends the session.
    m_client->FailLogin(answer.Error);
    return;
  }
  m_client->AccessToken = answer.Token;
  m_client->Authenticate(mechanism);
}

// A refused token may have been revoked or expired early: one renewed token is tried on the
// same connection before the login counts as failed.
bool TPOP3Thread::RetryWithRenewedToken(TPop3Client::TRequest request)
{
  if (request != TRequest::Auth || m_tokenRenewed || m_signInNeeded ||
      Failure().Origin != TPop3Failure::TOrigin::Server || !m_client->Connected())
    return false;
  Log(QStringLiteral("- The server refused the access token (%1): renewing it and trying again")
          .arg(Failure().Text));
  LoginWithToken(true);
  return true;
}

void TPOP3Thread::OnRequestSucceeded()
{
  if (DebugLogEnabled())
    DebugLog(QStringLiteral("PT.Status = ") + QString::number(int(m_state)));
  // State               on a finished request                       next state
  // Connecting          no connection: log, post-process            Connecting
  //                     else STLS, or APOP / USER                   StlsSent, PassSent, UserSent
  // ReadMoreConnecting  as Connecting                               StlsSent, Commands,
  //                                                                 ReadMoreUserSent
  // UserSent            PASS                                        PassSent
  // PassSent            LIST (UIDL goes ahead when pipelining)      ListSent
  // ListSent            UIDL                                        UidlSent
  // UidlSent            end of the listing: queue reads and QUIT    Commands
  // Commands            run the next queued item                    Commands
  // EraseConnecting     STLS, or APOP / USER                        StlsSent, ErasePassSent,
  //                                                                 EraseUserSent
  // EraseUserSent       PASS                                        ErasePassSent
  // ErasePassSent       STAT                                        EraseStatSent
  // EraseStatSent       LIST                                        EraseListSent
  // EraseListSent       UIDL 1                                      EraseUidlOneSent
  // EraseUidlOneSent    deleting: queue a UIDL listing              Commands
  // ReadMoreUserSent    PASS                                        Commands
  // StlsSent            secured: APOP / USER of the connection's    as its connecting state
  //                     kind
  // Idle, QuitSent, Failed, Cancelled: nothing; the close decides.
  switch (m_state) {
  case TState::Connecting:
  case TState::ReadMoreConnecting:
    if (!m_client->Connected()) {
      Log(QStringLiteral("- No connection"));
      PostProcess();
    } else {
      SecureOrLogin();
    }
    break;
  case TState::UserSent:
    m_client->Pass();
    m_state = TState::PassSent;
    break;
  case TState::PassSent:
    m_client->MsgNum = 0;
    m_client->List();
    // The UIDL listing needs nothing from the LIST reply: on a pipelining server it goes
    // out with it, and is performed in ListSent as usual.
    m_client->SendAhead(TRequest::Uidl, 0, 0);
    m_state = TState::ListSent;
    break;
  case TState::ListSent:
    m_client->MsgNum = 0;
    m_client->Uidl();
    m_state = TState::UidlSent;
    break;
  case TState::UidlSent:
    EndOfListing();
    break;
  case TState::Commands:
    m_commands.PostRunNextItem(this);
    break;
  case TState::EraseConnecting:
    SecureOrLogin();
    break;
  case TState::EraseUserSent:
    m_client->Pass();
    m_state = TState::ErasePassSent;
    break;
  case TState::ErasePassSent:
    m_client->Stat();
    m_state = TState::EraseStatSent;
    break;
  case TState::EraseStatSent:
    m_client->MsgNum = 0;
    m_client->List();
    m_state = TState::EraseListSent;
    break;
  case TState::EraseListSent:
    m_client->MsgNum = 1;
    m_client->Uidl();
    m_state = TState::EraseUidlOneSent;
    break;
  case TState::EraseUidlOneSent:
    m_deleting = true;
    m_state = TState::Commands;
    m_commands.AddListUidls(this);
    break;
  case TState::ReadMoreUserSent:
    m_client->Pass();
    m_state = TState::Commands;
    break;
  case TState::StlsSent:
    m_state = m_stlsReturnState;
    Login(m_state);
    break;
  default:
    break; // idle, QUIT sent, failed, cancelled: the close decides
  }
  ProgressChanged();
}

void TPOP3Thread::EndOfListing()
{
  if (m_messageCount == 0) {
    Log(QStringLiteral("- No messages"));
    // An empty mailbox ends like an erase: the entries still listed for it are gone from
    // the server.
    m_phase = TPhase::Erase;
    m_commands.AddSaveSeen(this);
    m_commands.AddQuit(this);
    m_host.ResetTrayHint();
  } else {
    if (m_messageCount < 0) {
      m_messageCount = m_client->MsgCount();
      m_currentMessage = 0;
    }
    switch (m_host.ChooseMessagesToRead(*this)) {
    case TSessionHost::TReadChoice::All:
      QueueReads(1, m_messageCount);
      break;
    case TSessionHost::TReadChoice::UnseenTail:
      QueueReads(m_firstUnseen, m_messageCount);
      break;
    case TSessionHost::TReadChoice::Nothing:
      break;
    }
    m_commands.AddSaveSeen(this);
    m_commands.AddQuit(this);
    m_deleting = false;
  }
  m_state = TState::Commands;
}

void TPOP3Thread::QueueReads(int first, int last)
{
  for (int n = qMax(1, first); n <= last; ++n) {
    m_commands.AddRead(this, n);
    ++m_toLoad;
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
  m_messageText.truncate(0); // keeps its room: the next message is about as long
}

void TPOP3Thread::OnMessageLine()
{
  m_messageText += m_client->LastResponse();
  m_messageText += "\r\n";
  m_host.AddTraffic(*m_client);
}

void TPOP3Thread::OnMessageLines()
{
  if (m_messageText.isEmpty())
    m_messageText = m_client->TakeMessageLines(); // already of its exact size
  else
    m_messageText += m_client->TakeMessageLines();
  m_host.AddTraffic(*m_client);
}

void TPOP3Thread::OnMessageEnd()
{
  // Exactly the received size: entries keep their text for the whole check.
  QByteArray text;
  if (m_messageText.capacity() == m_messageText.size()) {
    text = std::exchange(m_messageText, {});
  } else {
    text = QByteArray(m_messageText.constData(), m_messageText.size());
    m_messageText.truncate(0);
  }
  TMailItem *item = m_currentCommand ? m_currentCommand->MailItem : nullptr;
  if (item) {
    item->ReplaceText(text);
    m_host.EntryUpdated(*this, *item);
    m_phase = TPhase::Check;
    return;
  }
  if (ParseMessage)
    ParseMessage(*this, text);
  else
    m_rawMessages.append(text);
  m_toLoad = qMax(0, m_toLoad - 1);
}

void TPOP3Thread::OnListLine()
{
  if (m_phase != TPhase::Check)
    return;
  bool ok = false;
  qint64 size = SplitListingLine(m_client->LastResponse()).second.trimmed().toLongLong(&ok);
  if (!ok)
    size = -1;
  m_sizes.append(size);
  if (size > 0)
    m_totalSize += size;
}

void TPOP3Thread::OnListEnd()
{
  if (m_phase == TPhase::Check) {
    m_messageCount = int(m_sizes.size());
    Log(QStringLiteral("Messages: ") + QString::number(m_messageCount));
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
  if (m_state == TState::Commands && m_phase != TPhase::Check) {
    if (IsMarkedUidl(uidl))
      m_commands.AddDelete(this, msgNum);
  } else {
    m_serverUidls.append(uidl);
    m_host.UidlReceived(*this, msgNum, uidl);
  }
  if (DebugLogEnabled()) { // once per message on the server: build no text for nothing
    DebugLog(QStringLiteral("FirstUnreadMessage = ") + QString::number(m_firstUnseen));
    DebugLog(QStringLiteral("LastReadMessage = ") + QString::number(m_lastSeen));
  }
  m_host.AddTraffic(*m_client);
}

void TPOP3Thread::OnUidlEnd()
{
  if (m_phase == TPhase::Erase) {
    m_commands.AddQuit(this);
    m_phase = TPhase::Erased;
  } else if (m_phase == TPhase::Check && m_onlyNew) {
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
  if (!HasFailed() || m_state == TState::Failed || m_state == TState::Cancelled)
    return;
  Fail();
  m_host.UpdateCommandStates();
}

void TPOP3Thread::OnSessionConnected(int)
{
  m_host.UpdateCommandStates();
}

void TPOP3Thread::OnSessionClosed()
{
  if (m_client->BusyState() != TPop3Client::TBusyState::Aborting &&
      (HasFailed() || m_state == TState::PassSent || m_state == TState::Commands))
    Fail();
  m_closedAfterQuit = m_state == TState::QuitSent;
  // A cancel keeps its own text: the close of an aborted connection arrives after it.
  if (m_state != TState::Failed && m_state != TState::Cancelled)
    m_state = TState::Idle;
  ProgressChanged();
  if (m_phase == TPhase::ShowAll)
    m_phase = TPhase::Check;
  if (m_phase != TPhase::Check || m_state == TState::Failed) {
    if (m_phase == TPhase::Erase)
      m_phase = TPhase::Erased;
    PostProcess();
  } else {
    m_host.ReopenSeenTable();
    m_phase = TPhase::Checked;
  }
  m_host.ConnectionClosed(*this);
  m_host.UpdateCommandStates();
}
