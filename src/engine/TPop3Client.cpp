#include "engine/TPop3Client.h"
#include "engine/TPostedCalls.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslSocket>

#include <cstring>

namespace
{
const QString kClosedByServer = QStringLiteral("Connection closed by the server");

QString SocketFailureText(QAbstractSocket::SocketError error, const QAbstractSocket &socket,
                          const QString &host, const QString &port)
{
  switch (error) {
  case QAbstractSocket::HostNotFoundError:
    return QStringLiteral("Host not found: %1").arg(host);
  case QAbstractSocket::ConnectionRefusedError:
    return QStringLiteral("Connection refused by %1 on port %2").arg(host, port);
  case QAbstractSocket::RemoteHostClosedError:
    return kClosedByServer;
  case QAbstractSocket::SocketTimeoutError:
    return QStringLiteral("Connection to %1 timed out").arg(host);
  case QAbstractSocket::SslHandshakeFailedError:
    return QStringLiteral("TLS handshake failed: %1").arg(socket.errorString());
  default:
    return socket.errorString();
  }
}

// A refusal in the server's own words is kept as it wrote it, without its "-ERR"; anything
// else in place of a status line is no POP3 answer, which is our finding, not the server's.
TPop3Failure ReplyFailure(QByteArrayView line)
{
  const QString text = QString::fromUtf8(line);
  if (!line.startsWith('-'))
    return {TPop3Failure::TOrigin::Local, QStringLiteral("Unexpected reply: ") + text};
  if (!line.startsWith("-ERR"))
    return {TPop3Failure::TOrigin::Server, text};
  return {TPop3Failure::TOrigin::Server, text.mid(4).trimmed()};
}

bool HoldsLineBreak(const QByteArray &text)
{
  return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// Separates the fields of the token mechanisms' responses.
constexpr char kSaslSeparator = '\x01';

bool PipeliningFromEnvironment()
{
  return qEnvironmentVariable("VANTREL_POP3_PIPELINING") != QLatin1String("0");
}
} // namespace

bool TPop3Client::PipeliningEnabled = PipeliningFromEnvironment();

TPop3Client::TPop3Client(QObject *parent) : QObject(parent)
{
  UseSocket(false);
}

TPop3Client::~TPop3Client()
{
  // Nobody listens any more: drop the line without raising events.
  m_socket->disconnect(this);
  m_socket->abort();
}

// A connection without TLS gets a plain socket: making a QSslSocket loads the TLS backend and
// the OpenSSL libraries, which takes longer than a whole login to a server nearby.
void TPop3Client::UseSocket(bool tls)
{
  if (m_socket != nullptr && (m_tls != nullptr) == tls)
    return;
  if (m_socket != nullptr) {
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater(); // it may be the sender of the signal being handled
  }
  m_tls = tls ? new QSslSocket(this) : nullptr;
  m_socket = m_tls != nullptr ? m_tls : new QTcpSocket(this);
  connect(m_socket, &QTcpSocket::connected, this, &TPop3Client::OnConnected);
  connect(m_socket, &QTcpSocket::readyRead, this, &TPop3Client::OnReadyRead);
  connect(m_socket, &QTcpSocket::errorOccurred, this, &TPop3Client::OnSocketError);
  connect(m_socket, &QTcpSocket::stateChanged, this, &TPop3Client::OnStateChanged);
  if (m_tls != nullptr) {
    connect(m_tls, &QSslSocket::encrypted, this, &TPop3Client::OnEncrypted);
    connect(m_tls, &QSslSocket::sslErrors, this, &TPop3Client::OnSslErrors);
  }
}

bool TPop3Client::Connected() const
{
  return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TPop3Client::ResetCounters()
{
  m_bytesReceived = 0;
  m_bytesSent = 0;
}

QByteArray TPop3Client::CommandText(TRequest request, int msgNum, int lines)
{
  switch (request) {
  case TRequest::Top:
    return "TOP " + QByteArray::number(msgNum) + ' ' + QByteArray::number(qMax(0, lines));
  case TRequest::Dele:
    return "DELE " + QByteArray::number(msgNum);
  case TRequest::Uidl:
    return msgNum > 0 ? "UIDL " + QByteArray::number(msgNum) : QByteArray("UIDL");
  default:
    return QByteArray();
  }
}

QByteArray TPop3Client::XOAuth2Response(const QString &user, const QString &token)
{
  return "user=" + user.toUtf8() + kSaslSeparator + "auth=Bearer " + token.toUtf8() +
         kSaslSeparator + kSaslSeparator;
}

QByteArray TPop3Client::OAuthBearerResponse(const QString &user, const QString &token,
                                            const QString &host, const QString &port)
{
  // The authorization identity is a GS2 name: its commas and equals signs are escaped.
  QByteArray name = user.toUtf8();
  name.replace("=", "=3D").replace(",", "=2C");
  return "n,a=" + name + ',' + kSaslSeparator + "host=" + host.toUtf8() + kSaslSeparator +
         "port=" + port.toUtf8() + kSaslSeparator + "auth=Bearer " + token.toUtf8() +
         kSaslSeparator + kSaslSeparator;
}

QByteArray TPop3Client::ApopDigest(const QByteArray &timestamp, const QByteArray &password)
{
  return QCryptographicHash::hash(timestamp + password, QCryptographicHash::Md5).toHex();
}

QString TPop3Client::NormalizeFingerprint(const QString &fingerprint)
{
  QString hex;
  for (const QChar c : fingerprint)
    if (c.isLetterOrNumber())
      hex.append(c.toLower());
  return hex;
}

QString TPop3Client::ReadableFingerprint(const QString &fingerprint)
{
  const QString hex = NormalizeFingerprint(fingerprint).toUpper();
  QString readable;
  for (qsizetype i = 0; i < hex.size(); i += 2) {
    if (i > 0)
      readable += QLatin1Char(':');
    readable += hex.mid(i, 2);
  }
  return readable;
}

// --- operations ---

bool TPop3Client::Connect()
{
  if (m_connectionOpen || m_busyState != TBusyState::Ready)
    return false;
  ++m_generation;
  m_connectionOpen = true;
  m_closeScheduled = false;
  m_quitAnswered = false;
  m_socketFailure.clear();
  m_failure = {};
  m_timestamp.clear();
  m_peerFingerprint.clear();
  m_certificateRefusal = {};
  m_lastResponse.clear();
  m_msgCount = -1;
  m_inData = false;
  m_reader.Reset();
  m_capabilities.clear();
  m_pipelining = false;
  m_loginDelay = 0;
  ForgetAhead();
  m_request = TRequest::Connect;
  m_busyState = TBusyState::LookingUp;

  bool portOk = false;
  const quint16 port = Port.trimmed().toUShort(&portOk);
  if (!portOk || port == 0) {
    m_socketFailure = QStringLiteral("Invalid server port \"%1\"").arg(Port);
    ScheduleClose();
    return true;
  }
  UseSocket(TlsMode != TTlsMode::None);
  if (m_tls != nullptr)
    m_tls->setPeerVerifyName(Host);
  if (TlsMode == TTlsMode::Implicit)
    m_tls->connectToHostEncrypted(Host, port, Host);
  else
    m_socket->connectToHost(Host, port);
  return true;
}

bool TPop3Client::StartTls()
{
  if (m_protocolState != TProtocolState::WaitingUser)
    return false;
  return Send("STLS", TRequest::StartTls, false);
}

bool TPop3Client::User()
{
  if (m_protocolState != TProtocolState::WaitingUser)
    return false;
  return SendCredential("USER " + UserName.trimmed().toUtf8(), TRequest::User);
}

bool TPop3Client::Pass()
{
  if (m_protocolState != TProtocolState::WaitingPass)
    return false;
  return SendCredential("PASS " + Password.trimmed().toUtf8(), TRequest::Pass);
}

bool TPop3Client::Apop()
{
  if (m_protocolState != TProtocolState::WaitingUser || m_timestamp.isEmpty())
    return false;
  const QByteArray digest = ApopDigest(m_timestamp, Password.trimmed().toUtf8());
  return SendCredential("APOP " + UserName.trimmed().toUtf8() + ' ' + digest, TRequest::Apop);
}

bool TPop3Client::Authenticate(TSaslMechanism mechanism)
{
  if (m_protocolState != TProtocolState::WaitingUser || mechanism == TSaslMechanism::None)
    return false;
  const QByteArray user = UserName.trimmed().toUtf8();
  const QByteArray token = AccessToken.trimmed().toUtf8();
  if (HoldsLineBreak(user) || HoldsLineBreak(token) || token.contains(kSaslSeparator)) {
    if (!CanSend())
      return false;
    FailLocally(TRequest::Auth, QStringLiteral("The user name or access token holds a line break"));
    return true;
  }
  const bool bearer = mechanism == TSaslMechanism::OAuthBearer;
  const QByteArray name = bearer ? "OAUTHBEARER" : "XOAUTH2";
  const QByteArray response =
      (bearer ? OAuthBearerResponse(UserName.trimmed(), AccessToken.trimmed(), Host, Port)
              : XOAuth2Response(UserName.trimmed(), AccessToken.trimmed()))
          .toBase64();
  if (!CanSend())
    return false;
  m_failure = {}; // a refused earlier attempt on this connection is over
  m_authMechanism = mechanism;
  m_authResponseSent = !AuthTwoStep;
  m_authResponse = AuthTwoStep ? response : QByteArray();
  // The token is a password for as long as it lives: the line shown is masked like PASS.
  const QString shown = QStringLiteral("> AUTH ") + QString::fromLatin1(name) +
                        (AuthTwoStep ? QString() : QStringLiteral(" *****"));
  Write(AuthTwoStep ? "AUTH " + name : "AUTH " + name + ' ' + response, TRequest::Auth, false,
        shown);
  return true;
}

bool TPop3Client::FailLogin(const QString &reason)
{
  if (m_protocolState != TProtocolState::WaitingUser || !CanSend())
    return false;
  FailLocally(TRequest::Auth, reason);
  return true;
}

TPop3Client::TSaslMechanism TPop3Client::OfferedTokenMechanism() const
{
  bool bearer = false;
  for (const QString &capability : m_capabilities) {
    const QStringList words = capability.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) != QLatin1String("SASL"))
      continue;
    if (words.contains(QLatin1String("XOAUTH2")))
      return TSaslMechanism::XOAuth2;
    bearer = bearer || words.contains(QLatin1String("OAUTHBEARER"));
  }
  return bearer ? TSaslMechanism::OAuthBearer : TSaslMechanism::None;
}

bool TPop3Client::Stat()
{
  if (m_protocolState != TProtocolState::Transaction)
    return false;
  return Send("STAT", TRequest::Stat, false);
}

bool TPop3Client::List()
{
  if (m_protocolState != TProtocolState::Transaction)
    return false;
  if (MsgNum > 0)
    return Send("LIST " + QByteArray::number(MsgNum), TRequest::List, false);
  return Send("LIST", TRequest::List, true);
}

bool TPop3Client::Uidl()
{
  if (m_protocolState != TProtocolState::Transaction)
    return false;
  return Send(CommandText(TRequest::Uidl, MsgNum, 0), TRequest::Uidl, MsgNum <= 0);
}

bool TPop3Client::Top()
{
  if (m_protocolState != TProtocolState::Transaction || MsgNum < 1)
    return false;
  return Send(CommandText(TRequest::Top, MsgNum, MsgLines), TRequest::Top, true);
}

bool TPop3Client::Dele()
{
  if (m_protocolState != TProtocolState::Transaction || MsgNum < 1)
    return false;
  return Send(CommandText(TRequest::Dele, MsgNum, 0), TRequest::Dele, false);
}

bool TPop3Client::Quit()
{
  if (m_protocolState == TProtocolState::Disconnected)
    return false;
  return Send("QUIT", TRequest::Quit, false);
}

void TPop3Client::Abort()
{
  if (!m_connectionOpen)
    return;
  ++m_generation; // lines of the dropped connection that are still being handed out stop here
  m_busyState = TBusyState::Aborting;
  m_request = TRequest::None;
  m_inData = false;
  ForgetAhead();
  m_socket->abort();
  ScheduleClose();
}

bool TPop3Client::CanSend() const
{
  return m_connectionOpen && m_busyState == TBusyState::Ready && Connected();
}

bool TPop3Client::Send(const QByteArray &command, TRequest request, bool multiLine)
{
  if (!m_ahead.isEmpty())
    return PerformAhead(command, request);
  if (!CanSend())
    return false;
  Write(command, request, multiLine);
  return true;
}

void TPop3Client::Write(const QByteArray &command, TRequest request, bool multiLine,
                        const QString &shown)
{
  m_request = request;
  m_multiLine = multiLine;
  m_inData = false;
  m_busyState = TBusyState::WaitingReply;
  Q_EMIT DisplayLine(shown.isEmpty() ? QStringLiteral("> ") + QString::fromUtf8(command) : shown);
  const QByteArray line = command + "\r\n";
  m_bytesSent += line.size();
  m_socket->write(line);
}

// --- pipelining ---

bool TPop3Client::CanSendAhead() const
{
  return m_pipelining && m_connectionOpen && !m_closeDeferred && Connected() &&
         m_protocolState == TProtocolState::Transaction && m_request != TRequest::Quit &&
         m_busyState != TBusyState::Aborting && m_ahead.size() < kMaxCommandsAhead &&
         m_bytesKept < kMaxBytesAhead;
}

bool TPop3Client::SendAhead(TRequest request, int msgNum, int lines)
{
  const bool wholeUidlList = request == TRequest::Uidl && msgNum == 0;
  const bool numbered = (request == TRequest::Top || request == TRequest::Dele) && msgNum > 0;
  if (!(wholeUidlList || numbered) || !CanSendAhead())
    return false;
  TAheadCommand ahead;
  ahead.Command = CommandText(request, msgNum, lines);
  ahead.Request = request;
  ahead.MultiLine = request != TRequest::Dele;
  const QByteArray line = ahead.Command + "\r\n";
  m_bytesSent += line.size();
  m_socket->write(line);
  m_ahead.append(ahead);
  return true;
}

// The session performs what was sent ahead, in the order it was sent. The command becomes
// the current request as if written now, and its kept reply is handed over from the event
// loop, never from inside the session's own call.
bool TPop3Client::PerformAhead(const QByteArray &command, TRequest request)
{
  if (!m_connectionOpen || m_busyState != TBusyState::Ready)
    return false;
  if (m_ahead.first().Command != command) {
    // A reply must never be taken for another command's: this connection is unusable.
    FailLocally(
        request,
        QStringLiteral("Pipelined command out of order: %1").arg(QString::fromUtf8(command)));
    return true;
  }
  m_replay = m_ahead.takeFirst();
  m_aheadComplete = qMax(0, m_aheadComplete - 1);
  m_request = request;
  m_multiLine = m_replay.MultiLine;
  m_inData = false;
  m_busyState = TBusyState::WaitingReply;
  Q_EMIT DisplayLine(QStringLiteral("> ") + QString::fromUtf8(command));
  m_replayPending = true;
  const quint64 generation = m_generation;
  TPostedCalls::Post(this, [this, generation] {
    if (generation == m_generation)
      Replay();
  });
  return true;
}

void TPop3Client::Replay()
{
  m_replayPending = false;
  QByteArray block = std::exchange(m_replay.Block, {});
  const qsizetype linesAt = m_replay.LinesAt;
  const qsizetype linesSize = m_replay.LinesSize;
  m_bytesKept -= block.size();
  const quint64 generation = m_generation;
  m_replayCut = m_replay.Cut;
  if (m_replayCut)
    ReportMessageCut();
  for (qsizetype start = 0; start < block.size();) {
    if (generation != m_generation)
      return;
    if (m_inData && m_request == TRequest::Top && start == linesAt) {
      DeliverMessageLines(QByteArrayView(block).sliced(start, linesSize));
      start += linesSize;
      continue;
    }
    const qsizetype end = block.indexOf('\n', start);
    HandleLine(QByteArrayView(block).sliced(start, end - start));
    start = end + 1;
  }
  m_replayCut = false;
  // Its room serves a later reply: a large check then allocates no block per message.
  if (m_spareBlocks.size() < kSpareBlocks && block.capacity() <= kSpareBlockBytes) {
    block.truncate(0);
    m_spareBlocks.push_back(std::move(block));
  }
  m_closeWaited = false;
  if (m_closeDeferred)
    ScheduleClose();
}

// A kept message's lines go to the session in one piece: they were kept in the form it takes
// them in (CR LF after each line, dot-stuffing undone), so they are handed over as they lie.
void TPop3Client::DeliverMessageLines(QByteArrayView lines)
{
  m_dataBytes += lines.size(); // the block was bounded while it was kept
  // LastResponse is the last line: it ends in CR LF, the one before it in LF.
  const QByteArrayView lastLines = lines.chopped(2);
  SetLastResponse(lastLines.sliced(lastLines.lastIndexOf('\n') + 1));
  m_messageLines = lines.toByteArray(); // exactly its size: the session keeps it as the text
  Q_EMIT MessageLines();
  m_messageLines = QByteArray();
}

// Replies come in the order the commands went out: a line belongs to the request being
// delivered, else to the first written command whose reply is not complete yet.
void TPop3Client::RouteLine(QByteArrayView line)
{
  const bool delivering =
      m_busyState == TBusyState::WaitingGreeting || m_busyState == TBusyState::WaitingReply;
  if (!m_replayPending && delivering)
    HandleLine(line);
  else if (m_replayPending || !m_ahead.isEmpty())
    KeepLine(line);
  else
    HandleLine(line);
}

void TPop3Client::KeepLine(QByteArrayView line)
{
  TAheadCommand *target = nullptr;
  if (m_replayPending && !m_replay.Complete) {
    target = &m_replay;
  } else {
    // Replies complete in wire order: skip those already whole once, not on every line.
    while (m_aheadComplete < m_ahead.size() && m_ahead[m_aheadComplete].Complete)
      ++m_aheadComplete;
    if (m_aheadComplete < m_ahead.size())
      target = &m_ahead[m_aheadComplete];
  }
  if (!target)
    return; // nothing was asked that this could answer
  const bool messageLine = target->Request == TRequest::Top && target->StatusSeen && line != ".";
  if (messageLine && target->Block.size() > kMaxMessageBytes) {
    target->Cut = true;
    return;
  }
  if (target->Block.capacity() == 0 && !m_spareBlocks.empty()) {
    target->Block = std::move(m_spareBlocks.back());
    m_spareBlocks.pop_back();
  }
  const qsizetype before = target->Block.size();
  if (messageLine) {
    // Kept in the form the session takes it in: dot-stuffing undone, CR LF after it.
    if (target->LinesAt < 0)
      target->LinesAt = before;
    AppendLine(target->Block, line.startsWith('.') ? line.sliced(1) : line, "\r\n");
    target->LinesSize += target->Block.size() - before;
  } else {
    AppendLine(target->Block, line, "\n");
  }
  target->Take(line);
  m_bytesKept += target->Block.size() - before;
}

// Appends line and its end, growing the block by doubling: a reply is added to line by line.
void TPop3Client::AppendLine(QByteArray &block, QByteArrayView line, QByteArrayView end)
{
  const qsizetype start = block.size();
  const qsizetype needed = start + line.size() + end.size();
  if (needed > block.capacity())
    block.reserve(qMax(needed, qMax<qsizetype>(2 * block.capacity(), 4096)));
  block.resize(needed);
  char *out = block.data() + start;
  if (!line.isEmpty())
    std::memcpy(out, line.data(), size_t(line.size()));
  std::memcpy(out + line.size(), end.data(), size_t(end.size()));
}

void TPop3Client::TAheadCommand::Take(QByteArrayView line)
{
  if (!StatusSeen) {
    StatusSeen = true;
    Complete = !MultiLine || !line.startsWith('+');
  } else if (line == ".") {
    Complete = true;
  }
}

void TPop3Client::ForgetAhead()
{
  m_ahead.clear();
  m_aheadComplete = 0;
  m_replay = TAheadCommand();
  m_replayPending = false;
  m_bytesKept = 0;
  m_closeDeferred = false;
  m_closeWaited = false;
}

// After a drop, the session still takes its turn with what was in flight: the reply it is
// being handed, or, when it waits for nothing, the next command it sent ahead (the server had
// that command, as it would have had it one command at a time).
bool TPop3Client::KeepsDeliverableReply() const
{
  if (m_replayPending)
    return true;
  return !m_closeWaited && m_busyState == TBusyState::Ready && !m_ahead.isEmpty();
}

// --- capabilities ---

void TPop3Client::AskCapabilities(TRequest finishing)
{
  m_capaFinishes = finishing;
  m_capabilities.clear();
  m_pipelining = false;
  m_loginDelay = 0;
  Write("CAPA", TRequest::Capa, true);
}

void TPop3Client::CapabilitiesDone()
{
  for (const QString &capability : std::as_const(m_capabilities)) {
    const QStringList words = capability.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString name = words.value(0).toUpper();
    if (name == QLatin1String("PIPELINING"))
      m_pipelining = PipeliningEnabled;
    else if (name == QLatin1String("LOGIN-DELAY"))
      m_loginDelay = qMax(0, words.value(1).toInt());
  }
  // A server without CAPA just offers nothing more: the request it completes succeeded.
  m_request = m_capaFinishes;
  Finish(true);
}

// A user name or password with a line break would let it smuggle further commands onto the
// wire; such a login fails here instead of being sent.
bool TPop3Client::SendCredential(const QByteArray &command, TRequest request)
{
  if (!HoldsLineBreak(command))
    return Send(command, request, false);
  if (!CanSend())
    return false;
  FailLocally(request, QStringLiteral("The user name or password holds a line break"));
  return true;
}

void TPop3Client::FailLocally(TRequest request, const QString &reason)
{
  m_request = request;
  m_busyState = TBusyState::WaitingReply;
  m_failure = {TPop3Failure::TOrigin::Local, reason};
  const quint64 generation = m_generation;
  TPostedCalls::Post(this, [this, generation] {
    if (generation == m_generation)
      Finish(false);
  });
}

void TPop3Client::SetProtocolState(TProtocolState state)
{
  if (m_protocolState == state)
    return;
  m_protocolState = state;
  Q_EMIT StateChange();
}

void TPop3Client::Finish(bool ok)
{
  const TRequest request = m_request;
  m_request = TRequest::None;
  m_inData = false;
  m_busyState = TBusyState::Ready;
  Q_EMIT RequestDone(request, ok);
}

// --- socket events ---

void TPop3Client::OnConnected()
{
  m_busyState = TlsMode == TTlsMode::Implicit ? TBusyState::Connected : TBusyState::WaitingGreeting;
  Q_EMIT SessionConnected(0);
}

void TPop3Client::OnEncrypted()
{
  if (const QSslCertificate certificate = m_tls->peerCertificate(); !certificate.isNull())
    m_peerFingerprint = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
  if (m_request == TRequest::StartTls) {
    // Whatever the server sent in clear before the handshake must not be trusted, nor the
    // capabilities it would have named then.
    m_reader.Reset();
    AskCapabilities(TRequest::StartTls);
    return;
  }
  if (m_busyState == TBusyState::Connected)
    m_busyState = TBusyState::WaitingGreeting;
}

void TPop3Client::OnReadyRead()
{
  // Everything received so far, in the very buffer the socket read it into (read() hands a
  // whole buffered chunk over without copying it). It is held locally while its lines are
  // handled, so nothing that runs meanwhile can change it.
  const QByteArray buffer = m_socket->read(m_socket->bytesAvailable());
  const qint64 got = buffer.size();
  if (got > 0) {
    m_bytesReceived += got;
    Q_EMIT DataReceived();
    const quint64 generation = m_generation;
    m_reader.Feed(QByteArrayView(buffer.constData(), got), [&](QByteArrayView line) {
      if (generation != m_generation)
        return false;
      RouteLine(line);
      return true;
    });
  }
}

// The reply line every reader of LastResponse sees; its buffer is reused line after line.
void TPop3Client::SetLastResponse(QByteArrayView line)
{
  m_lastResponse.resize(line.size());
  if (!line.isEmpty())
    std::memcpy(m_lastResponse.data(), line.data(), size_t(line.size()));
}

void TPop3Client::OnSocketError(QAbstractSocket::SocketError error)
{
  if (!m_connectionOpen || m_busyState == TBusyState::Aborting)
    return;
  // A plain drop is judged when the close is handled: after an answered QUIT it is normal.
  if (error == QAbstractSocket::RemoteHostClosedError)
    return;
  if (m_socketFailure.isEmpty())
    m_socketFailure = SocketFailureText(error, *m_socket, Host, Port);
  if (m_socket->state() != QAbstractSocket::ConnectedState)
    ScheduleClose();
  else if (error == QAbstractSocket::SslHandshakeFailedError)
    m_socket->abort();
}

void TPop3Client::OnSslErrors(const QList<QSslError> &errors)
{
  const QSslCertificate certificate = m_tls->peerCertificate();
  if (!certificate.isNull())
    m_peerFingerprint = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
  const QString trusted = NormalizeFingerprint(TrustedFingerprint);
  if (!trusted.isEmpty() && trusted == m_peerFingerprint) {
    m_tls->ignoreSslErrors();
    return;
  }
  QStringList reasons;
  for (const QSslError &error : errors)
    reasons.append(error.errorString());
  if (!m_socketFailure.isEmpty())
    return;
  m_certificateRefusal.Reason = reasons.join(QStringLiteral("; "));
  m_certificateRefusal.Fingerprint = m_peerFingerprint.toUpper();
  m_socketFailure = QStringLiteral("The server's certificate is not trusted: %1")
                        .arg(m_certificateRefusal.Reason);
}

void TPop3Client::OnStateChanged(QAbstractSocket::SocketState state)
{
  if (state == QAbstractSocket::UnconnectedState && m_connectionOpen)
    ScheduleClose();
  else if (state == QAbstractSocket::ConnectingState && m_busyState == TBusyState::LookingUp)
    m_busyState = TBusyState::Connecting;
}

// The socket reports an ending through several signals in an order that differs between
// failures; closing from the event loop lets all of them arrive first, and gives the session
// its close event outside of any call it made itself.
void TPop3Client::ScheduleClose()
{
  if (m_closeScheduled)
    return;
  m_closeScheduled = true;
  TPostedCalls::Post(this, &TPop3Client::CloseDown);
}

void TPop3Client::CloseDown()
{
  if (!m_connectionOpen)
    return;
  const bool aborting = m_busyState == TBusyState::Aborting;
  if (!aborting && KeepsDeliverableReply()) {
    // Replies that arrived before the line dropped are the session's, as they would have
    // been one command at a time: they are handed over first, then the close follows.
    m_closeScheduled = false;
    m_closeDeferred = true;
    if (!m_replayPending) {
      m_closeWaited = true; // the session gets one turn to take the reply
      ScheduleClose();
    }
    return;
  }
  if (m_socket->state() != QAbstractSocket::UnconnectedState)
    m_socket->abort();
  if (!aborting) {
    if (!m_socketFailure.isEmpty())
      m_failure = {TPop3Failure::TOrigin::Local, m_socketFailure};
    else if (!m_quitAnswered && !m_failure.Failed())
      m_failure = {TPop3Failure::TOrigin::Local, kClosedByServer};
    m_busyState = TBusyState::Ready;
  }
  m_connectionOpen = false;
  m_closeScheduled = false;
  m_request = TRequest::None;
  m_inData = false;
  ForgetAhead();
  ++m_generation;
  SetProtocolState(TProtocolState::Disconnected);
  Q_EMIT SessionClosed();
  if (!m_connectionOpen && m_busyState == TBusyState::Aborting)
    m_busyState = TBusyState::Ready;
}

// --- replies ---

void TPop3Client::HandleLine(QByteArrayView line)
{
  switch (m_busyState) {
  case TBusyState::WaitingGreeting:
    HandleGreeting(line);
    break;
  case TBusyState::WaitingReply:
    if (m_inData)
      HandleData(line);
    else
      HandleStatus(line);
    break;
  default:
    break; // nothing asked: a stray line is not an answer to anything
  }
}

void TPop3Client::HandleGreeting(QByteArrayView line)
{
  SetLastResponse(line);
  Q_EMIT DisplayLine(QStringLiteral("< ") + QString::fromUtf8(line));
  if (!line.startsWith('+')) {
    m_failure = ReplyFailure(line);
    Finish(false);
    return;
  }
  const qsizetype open = line.indexOf('<');
  const qsizetype close = open < 0 ? -1 : line.indexOf('>', open);
  if (close > open)
    m_timestamp = line.sliced(open, close - open + 1).toByteArray();
  SetProtocolState(TProtocolState::WaitingUser);
  if (TlsMode == TTlsMode::StartTls) {
    Finish(true); // capabilities are asked once the connection is secured
    return;
  }
  AskCapabilities(TRequest::Connect);
}

void TPop3Client::HandleStatus(QByteArrayView line)
{
  SetLastResponse(line);
  Q_EMIT DisplayLine(QStringLiteral("< ") + QString::fromUtf8(line));
  if (!line.startsWith('+') && m_request == TRequest::Capa) {
    CapabilitiesDone();
    return;
  }
  if (m_request == TRequest::Auth && (line == "+" || line.startsWith("+ "))) {
    ContinueAuth(line.sliced(1).trimmed());
    return;
  }
  if (!line.startsWith('+')) {
    m_failure = ReplyFailure(line);
    if (m_request == TRequest::Pass)
      SetProtocolState(TProtocolState::WaitingUser);
    Finish(false);
    return;
  }
  if (m_multiLine) {
    m_inData = true;
    m_dataBytes = 0;
    m_dataCut = m_replayCut;
    if (m_request == TRequest::Top)
      Q_EMIT MessageBegin();
    return;
  }
  Succeeded();
}

// A "+ " during AUTH either asks for the token (the two-step form) or, once it was sent,
// carries the server's reason for refusing it, which must be acknowledged before the "-ERR".
void TPop3Client::ContinueAuth(QByteArrayView challenge)
{
  if (!m_authResponseSent) {
    m_authResponseSent = true;
    Write(std::exchange(m_authResponse, {}), TRequest::Auth, false, QStringLiteral("> *****"));
    return;
  }
  if (!challenge.isEmpty())
    Q_EMIT DisplayLine(QStringLiteral("- the server refused the token: ") +
                       QString::fromUtf8(QByteArray::fromBase64(challenge.toByteArray())));
  const QByteArray acknowledgement =
      m_authMechanism == TSaslMechanism::OAuthBearer ? QByteArray("AQ==") : QByteArray();
  Write(acknowledgement, TRequest::Auth, false,
        QStringLiteral("> ") + QString::fromLatin1(acknowledgement));
}

void TPop3Client::Succeeded()
{
  switch (m_request) {
  case TRequest::User:
    SetProtocolState(TProtocolState::WaitingPass);
    break;
  case TRequest::Pass:
  case TRequest::Apop:
  case TRequest::Auth:
    SetProtocolState(TProtocolState::Transaction);
    break;
  case TRequest::Stat:
    m_msgCount = m_lastResponse.split(' ').value(1).toInt();
    break;
  case TRequest::StartTls:
    // The request finishes once the handshake has succeeded.
    if (m_tls == nullptr) { // the connection was opened without TLS in mind
      m_socketFailure = QStringLiteral("TLS is not available on this connection");
      m_socket->abort();
      ScheduleClose();
      return;
    }
    m_tls->startClientEncryption();
    return;
  case TRequest::Quit:
    m_quitAnswered = true;
    m_socket->disconnectFromHost();
    break;
  default:
    break;
  }
  Finish(true);
}

void TPop3Client::HandleData(QByteArrayView line)
{
  if (line == "." && m_request == TRequest::Capa) {
    CapabilitiesDone();
    return;
  }
  if (line == ".") {
    const quint64 generation = m_generation;
    EmitDataEnd();
    if (generation == m_generation) // a handler may have dropped the connection
      Finish(true);
    return;
  }
  if (m_request == TRequest::Top && !WithinMessageBound(line.size() + 2))
    return;
  SetLastResponse(line.startsWith('.') ? line.sliced(1) : line);
  EmitDataLine();
}

bool TPop3Client::WithinMessageBound(qsizetype bytes)
{
  m_dataBytes += bytes;
  if (m_dataBytes <= kMaxMessageBytes)
    return true;
  if (!m_dataCut) {
    m_dataCut = true;
    ReportMessageCut();
  }
  return false;
}

void TPop3Client::ReportMessageCut()
{
  Q_EMIT DisplayLine(QStringLiteral("- the message is longer than %1 KiB: only its first %1 KiB "
                                    "are kept, the rest of the reply is dropped")
                         .arg(kMaxMessageBytes / 1024));
}

void TPop3Client::EmitDataLine()
{
  switch (m_request) {
  case TRequest::Top:
    Q_EMIT MessageLine();
    break;
  case TRequest::List:
    Q_EMIT ListLine();
    break;
  case TRequest::Uidl:
    Q_EMIT UidlLine();
    break;
  case TRequest::Capa:
    if (m_capabilities.size() < kMaxCapabilities) // a server cannot make us hoard lines
      m_capabilities.append(QString::fromUtf8(m_lastResponse));
    break;
  default:
    break;
  }
}

void TPop3Client::EmitDataEnd()
{
  switch (m_request) {
  case TRequest::Top:
    Q_EMIT MessageEnd();
    break;
  case TRequest::List:
    Q_EMIT ListEnd();
    break;
  case TRequest::Uidl:
    Q_EMIT UidlEnd();
    break;
  default:
    break;
  }
}
