#pragma once

#include "engine/TPop3LineReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QSslSocket;

// The asynchronous POP3 client a session drives. It lives on the GUI thread and never
// blocks: an operation writes its command and returns, and the outcome arrives as events.
// At most one request is outstanding; an operation asked for while another runs, or in the
// wrong protocol state, is refused (returns false) and changes nothing.
//
// Every way a connection can end badly (name lookup, refused connection, TLS failure, a
// server that drops the line before it answered QUIT) leaves an error message beginning
// with "-ERR" and the status code 500, so whoever watches SessionClosed can tell a failed
// dialogue from a finished one.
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
    Quit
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

  static constexpr int kStatusOk = 0;
  static constexpr int kStatusError = 500;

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
  // Message number for TOP, DELE, LIST and UIDL (0 = the whole list) and line count of TOP.
  int MsgNum = 0;
  int MsgLines = 0;

  bool Connect();
  bool StartTls();
  bool User();
  bool Pass();
  bool Apop();
  bool Stat();
  bool List();
  bool Uidl();
  bool Top();
  bool Dele();
  bool Quit();
  // Drops the connection at once. SessionClosed follows from the event loop.
  void Abort();

  int MsgCount() const { return m_msgCount; }
  QByteArray LastResponse() const { return m_lastResponse; }
  QString ErrorMessage() const { return m_errorMessage; }
  int StatusCode() const { return m_statusCode; }
  TProtocolState ProtocolState() const { return m_protocolState; }
  TBusyState BusyState() const { return m_busyState; }
  bool IsReady() const { return m_busyState == TBusyState::Ready; }
  bool Connected() const;
  // The greeting's time stamp, from the first "<" to the next ">" inclusive; empty when the
  // greeting carries none.
  QByteArray Timestamp() const { return m_timestamp; }
  // SHA-256 (lower-case hex) of the certificate the server presented on this connection.
  QString PeerFingerprint() const { return m_peerFingerprint; }
  qint64 BytesReceived() const { return m_bytesReceived; }
  qint64 BytesSent() const { return m_bytesSent; }
  void ResetCounters();

  static QByteArray ApopDigest(const QByteArray &timestamp, const QByteArray &password);
  static QString NormalizeFingerprint(const QString &fingerprint);

Q_SIGNALS:
  void DisplayLine(const QString &line);
  void RequestDone(TPop3Client::TRequest request, int error);
  void MessageBegin();
  void MessageLine();
  void MessageEnd();
  void ListLine();
  void ListEnd();
  void UidlLine();
  void UidlEnd();
  void StateChange();
  void SessionConnected(int error);
  void SessionClosed();

private:
  bool Send(const QByteArray &command, TRequest request, bool multiLine);
  bool CanSend() const;
  bool SendCredential(const QByteArray &command, TRequest request);
  void FailLocally(TRequest request, const QString &reason);
  void SetProtocolState(TProtocolState state);
  void Finish(int error);

  void OnConnected();
  void OnEncrypted();
  void OnReadyRead();
  void OnSocketError(QAbstractSocket::SocketError error);
  void OnSslErrors(const QList<QSslError> &errors);
  void OnStateChanged(QAbstractSocket::SocketState state);
  void ScheduleClose();
  void CloseDown();

  void HandleLine(const QByteArray &line);
  void HandleGreeting(const QByteArray &line);
  void HandleStatus(const QByteArray &line);
  void HandleData(const QByteArray &line);
  void Succeeded();
  void EmitDataLine();
  void EmitDataEnd();

  QSslSocket *m_socket = nullptr;
  TPop3LineReader m_reader;
  TRequest m_request = TRequest::None;
  bool m_multiLine = false;
  bool m_inData = false;
  bool m_connectionOpen = false;
  bool m_closeScheduled = false;
  bool m_quitAnswered = false;
  quint64 m_generation = 0;
  QString m_failure;
  int m_msgCount = -1;
  QByteArray m_lastResponse;
  QString m_errorMessage;
  int m_statusCode = kStatusOk;
  TProtocolState m_protocolState = TProtocolState::Disconnected;
  TBusyState m_busyState = TBusyState::Ready;
  QByteArray m_timestamp;
  QString m_peerFingerprint;
  qint64 m_bytesReceived = 0;
  qint64 m_bytesSent = 0;
};
