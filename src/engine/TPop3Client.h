#pragma once

#include "engine/TPop3LineReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <vector>

class QSslSocket;
class QTcpSocket;

// Why a connection failed. Local: our own finding (no connection, TLS, a dropped line, a
// reply that is no POP3). Server: the server refused with "-ERR"; Text is its own words
// without that prefix, never mixed with ours.
struct TPop3Failure {
  enum class TOrigin { None, Local, Server };
  TOrigin Origin = TOrigin::None;
  QString Text;

  bool Failed() const { return Origin != TOrigin::None; }
  bool operator==(const TPop3Failure &) const = default;
};

// A server certificate that could not be verified and was not the one the account trusts:
// the verifier's reasons and the certificate's SHA-256 (upper-case hex, no separators).
// Both are empty when the connection did not fail for that.
struct TCertificateRefusal {
  QString Reason;
  QString Fingerprint;

  bool Refused() const { return !Fingerprint.isEmpty(); }
};

// The asynchronous POP3 client a session drives. It lives on the GUI thread and never
// blocks: an operation writes its command and returns, and the outcome arrives as events.
// At most one request is outstanding; an operation asked for while another runs, or in the
// wrong protocol state, is refused (returns false) and changes nothing.
//
// Every way a connection can end badly (name lookup, refused connection, TLS failure, a
// server that drops the line before it answered QUIT, a refusal by the server) leaves a
// Failure(), so whoever watches SessionClosed can tell a failed dialogue from a finished one.
//
// Pipelining. Right after the greeting (after the STLS handshake where the account asks for
// it, since capabilities read in clear cannot be trusted) the client asks CAPA. When the
// server lists PIPELINING, the session's queue may hand over its next reads and deletions
// ahead of time (SendAhead): they are written at once, and their replies are kept, in order,
// until the session performs the very same command with Top() or Dele(). Only then does the
// command appear as a display line and do its reply's events follow, from the event loop as
// for a command written just then. So the session sees exactly the events, in exactly the
// order, of the one-at-a-time dialogue; only the waiting for round trips is gone. A server
// that drops the line while replies are still kept has them delivered first, so a failure
// ends where it would have without pipelining.
class TPop3Client : public QObject
{
  Q_OBJECT
public:
  enum class TRequest {
    None,
    Connect,
    StartTls,
    User,
    Pass,
    Apop,
    Stat,
    List,
    Uidl,
    Top,
    Dele,
    Quit,
    Capa,
    Auth
  };
  Q_ENUM(TRequest)
  enum class TProtocolState { Disconnected, WaitingUser, WaitingPass, Transaction };
  enum class TBusyState {
    Ready,
    LookingUp,
    Connecting,
    Connected,
    WaitingGreeting,
    WaitingReply,
    Aborting
  };
  enum class TTlsMode { None, Implicit, StartTls };
  // The SASL mechanisms that log in with an OAuth2 access token.
  enum class TSaslMechanism { None, XOAuth2, OAuthBearer };

  // What may be on the wire ahead of the session: enough commands to cover a long round
  // trip, and never more unread reply bytes than this, so memory stays flat on huge
  // mailboxes.
  static constexpr int kMaxCommandsAhead = 512;
  static constexpr qsizetype kMaxBytesAhead = 1024 * 1024;
  static constexpr qsizetype kMaxCapabilities = 100;
  // What is kept of one message's reply (its header and the lines asked for); the rest is read
  // from the connection and dropped, with a log line, so that no message can fill the memory.
  // Room for a header that holds one line of the longest length kept and more.
  static constexpr qsizetype kMaxMessageBytes = 2 * 1024 * 1024;

  // Off: one command at a time even when the server offers PIPELINING. Starts from the
  // environment variable VANTREL_POP3_PIPELINING ("0" switches it off); tests flip it.
  static bool PipeliningEnabled;

  explicit TPop3Client(QObject *parent = nullptr);
  ~TPop3Client() override;

  // Set before Connect. Port is decimal text; user and password are sent trimmed.
  QString Host;
  QString Port;
  QString UserName;
  QString Password;
  TTlsMode TlsMode = TTlsMode::None;
  // SHA-256 of a server certificate the user chose to trust even though it does not verify
  // (hex, any case, colons and blanks ignored). Empty: only verified certificates pass.
  QString TrustedFingerprint;
  // The OAuth2 access token that Authenticate sends in place of a password.
  QString AccessToken;
  // Send "AUTH mechanism" alone and the token only after the server's "+ ": some servers take
  // no initial response with the command.
  bool AuthTwoStep = false;
  // Message number for TOP, DELE, LIST and UIDL (0 = the whole list) and line count of TOP.
  int MsgNum = 0;
  int MsgLines = 0;

  bool Connect();
  bool StartTls();
  bool User();
  bool Pass();
  bool Apop();
  // Logs in with AccessToken by the mechanism (one of OfferedTokenMechanism's answers).
  bool Authenticate(TSaslMechanism mechanism);
  // Ends the login now with our own reason, as a refused AUTH would: for a login that cannot
  // even be tried (no token to be had). RequestDone(Auth, false) follows from the event loop.
  bool FailLogin(const QString &reason);
  bool Stat();
  bool List();
  bool Uidl();
  bool Top();
  bool Dele();
  bool Quit();
  // Drops the connection at once. SessionClosed follows from the event loop.
  void Abort();

  // Writes a TOP (lines) or DELE of msgNum, or the whole UIDL listing (msgNum 0), now, for
  // the session to perform later in this order. False when pipelining is off for this
  // connection or the bounds are reached.
  bool SendAhead(TRequest request, int msgNum, int lines);
  bool CanSendAhead() const;
  int CommandsAhead() const { return int(m_ahead.size()); }
  // The server listed PIPELINING in its capabilities and the switch is on.
  bool Pipelining() const { return m_pipelining; }
  // The capability lines of this connection's CAPA reply; empty when it had none.
  QStringList Capabilities() const { return m_capabilities; }
  // The token mechanism the server's CAPA SASL line offers, XOAUTH2 first; None when neither.
  TSaslMechanism OfferedTokenMechanism() const;
  // Seconds the server wants between two logins (LOGIN-DELAY); 0 when it named none.
  int LoginDelay() const { return m_loginDelay; }

  int MsgCount() const { return m_msgCount; }
  QByteArray LastResponse() const { return m_lastResponse; }
  // The lines of MessageLines, each followed by CR LF, dot-stuffing undone; taking them
  // leaves nothing behind.
  QByteArray TakeMessageLines() { return std::exchange(m_messageLines, {}); }
  // Why this connection failed; empty (Origin None) while it has not.
  const TPop3Failure &Failure() const { return m_failure; }
  TProtocolState ProtocolState() const { return m_protocolState; }
  TBusyState BusyState() const { return m_busyState; }
  bool IsReady() const { return m_busyState == TBusyState::Ready; }
  bool Connected() const;
  // The greeting's time stamp, from the first "<" to the next ">" inclusive; empty when the
  // greeting carries none.
  QByteArray Timestamp() const { return m_timestamp; }
  // SHA-256 (lower-case hex) of the certificate the server presented on this connection.
  QString PeerFingerprint() const { return m_peerFingerprint; }
  // Set when this connection failed because the server's certificate could not be verified,
  // so that the user can be offered to trust it.
  const TCertificateRefusal &CertificateRefusal() const { return m_certificateRefusal; }
  qint64 BytesReceived() const { return m_bytesReceived; }
  qint64 BytesSent() const { return m_bytesSent; }
  void ResetCounters();

  static QByteArray CommandText(TRequest request, int msgNum, int lines);
  // The client's first SASL response of each token mechanism, before base64.
  static QByteArray XOAuth2Response(const QString &user, const QString &token);
  static QByteArray OAuthBearerResponse(const QString &user, const QString &token,
                                        const QString &host, const QString &port);
  static QByteArray ApopDigest(const QByteArray &timestamp, const QByteArray &password);
  static QString NormalizeFingerprint(const QString &fingerprint);
  // A fingerprint in hex as people compare it: upper case, a colon between the bytes.
  static QString ReadableFingerprint(const QString &fingerprint);

Q_SIGNALS:
  void DisplayLine(const QString &line);
  void RequestDone(TPop3Client::TRequest request, bool ok);
  // The server sent something (once per read, however many lines it holds).
  void DataReceived();
  void MessageBegin();
  void MessageLine();
  // Several lines of a message at once (TakeMessageLines), as that many MessageLine would
  // give them; LastResponse is the last of them.
  void MessageLines();
  void MessageEnd();
  void ListLine();
  void ListEnd();
  void UidlLine();
  void UidlEnd();
  void StateChange();
  void SessionConnected(int error);
  void SessionClosed();

private:
  // A command written ahead of the session, with the reply lines that arrived for it.
  struct TAheadCommand {
    QByteArray Command;
    TRequest Request = TRequest::None;
    bool MultiLine = false;
    // The reply lines received so far, each followed by LF; a TOP reply's message lines are
    // kept as the session takes them (see LinesAt).
    QByteArray Block;
    bool StatusSeen = false;
    bool Complete = false;
    bool Cut = false; // lines past kMaxMessageBytes were dropped
    // A TOP reply's message lines, with CR LF after each and dot-stuffing undone: where
    // they start in Block, and their size.
    qsizetype LinesAt = -1;
    qsizetype LinesSize = 0;
    // Records one line of the reply; tells where the reply ends as the delivery would.
    void Take(QByteArrayView line);
  };

  bool Send(const QByteArray &command, TRequest request, bool multiLine);
  void Write(const QByteArray &command, TRequest request, bool multiLine,
             const QString &shown = QString());
  void ContinueAuth(QByteArrayView challenge);
  bool PerformAhead(const QByteArray &command, TRequest request);
  void Replay();
  void DeliverMessageLines(QByteArrayView lines);
  void RouteLine(QByteArrayView line);
  void KeepLine(QByteArrayView line);
  static void AppendLine(QByteArray &block, QByteArrayView line, QByteArrayView end);
  void ForgetAhead();
  bool KeepsDeliverableReply() const;
  void AskCapabilities(TRequest finishing);
  void CapabilitiesDone();
  bool CanSend() const;
  bool SendCredential(const QByteArray &command, TRequest request);
  void FailLocally(TRequest request, const QString &reason);
  void SetProtocolState(TProtocolState state);
  void Finish(bool ok);

  void OnConnected();
  void OnEncrypted();
  void OnReadyRead();
  void OnSocketError(QAbstractSocket::SocketError error);
  void OnSslErrors(const QList<QSslError> &errors);
  void OnStateChanged(QAbstractSocket::SocketState state);
  void UseSocket(bool tls);
  void ScheduleClose();
  void CloseDown();

  void HandleLine(QByteArrayView line);
  void HandleGreeting(QByteArrayView line);
  void HandleStatus(QByteArrayView line);
  void HandleData(QByteArrayView line);
  void SetLastResponse(QByteArrayView line);
  void Succeeded();
  void EmitDataLine();
  void EmitDataEnd();
  bool WithinMessageBound(qsizetype bytes);
  void ReportMessageCut();

  QTcpSocket *m_socket = nullptr; // the connection's socket, with or without TLS
  QSslSocket *m_tls = nullptr;    // the same socket when the connection may use TLS
  TPop3LineReader m_reader;
  TRequest m_request = TRequest::None;
  bool m_multiLine = false;
  bool m_inData = false;
  qsizetype m_dataBytes = 0; // of the message being received
  bool m_dataCut = false;    // its lines past kMaxMessageBytes are being dropped
  bool m_replayCut = false;  // the reply being replayed was cut while it was kept
  bool m_connectionOpen = false;
  bool m_closeScheduled = false;
  bool m_quitAnswered = false;
  quint64 m_generation = 0;
  QString m_socketFailure; // what went wrong with the socket, judged when it closes
  int m_msgCount = -1;
  QByteArray m_lastResponse;
  QByteArray m_messageLines;
  TPop3Failure m_failure;
  TProtocolState m_protocolState = TProtocolState::Disconnected;
  TBusyState m_busyState = TBusyState::Ready;
  QByteArray m_timestamp;
  QString m_peerFingerprint;
  TCertificateRefusal m_certificateRefusal;
  qint64 m_bytesReceived = 0;
  qint64 m_bytesSent = 0;
  TSaslMechanism m_authMechanism = TSaslMechanism::None;
  QByteArray m_authResponse; // base64, sent after the server's "+ " (two-step form)
  bool m_authResponseSent = false;

  // Pipelining state of the connection.
  QStringList m_capabilities;
  bool m_pipelining = false;
  int m_loginDelay = 0;
  TRequest m_capaFinishes = TRequest::None; // the request that CAPA completes
  QList<TAheadCommand> m_ahead;             // written, not yet performed, in wire order
  int m_aheadComplete = 0; // how many of m_ahead, from the first, have their whole reply
  static constexpr size_t kSpareBlocks = 64;
  static constexpr qsizetype kSpareBlockBytes = 16 * 1024;
  std::vector<QByteArray> m_spareBlocks; // emptied reply blocks kept for their room
  TAheadCommand m_replay;                // performed, its kept lines not yet delivered
  bool m_replayPending = false;
  qsizetype m_bytesKept = 0;
  bool m_closeDeferred = false;
  bool m_closeWaited = false;
};
