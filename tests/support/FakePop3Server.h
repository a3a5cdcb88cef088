#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// One step of a scripted POP3 dialogue: the command the client must send (matched by its
// beginning; empty for the greeting, which is sent on connect), the bytes sent back exactly
// as written (line ends included, so faulty line ends can be played), and whether the server
// then drops the connection. A step with no reply and no drop never answers.
struct FakePop3Step {
  QByteArray Expect;
  QByteArray Reply;
  bool CloseAfter = false;
};

// A POP3 server that plays one scripted dialogue on one connection, on 127.0.0.1 with a port
// chosen by the system. A command that differs from the script is answered with "-ERR" and
// recorded as a mismatch, so a test sees exactly where the client left the script.
//
// CAPA is answered outside the script (unless the script expects it) from Capabilities:
// with none, "-ERR" as from a server that predates CAPA. For every command the server also
// records how many earlier commands it had received and not yet answered, so a test can see
// whether the client really kept several commands in flight.
class FakePop3Server : public QObject
{
  Q_OBJECT
public:
  // Listens on port, or on a port the system chooses for 0 (the one an account stored before
  // points at, when a test plays a new script for each connection).
  explicit FakePop3Server(QList<FakePop3Step> script, quint16 port = 0, QObject *parent = nullptr);

  // The capabilities new servers offer, e.g. {"PIPELINING"}; empty: CAPA is refused.
  static inline QList<QByteArray> DefaultCapabilities;
  QList<QByteArray> Capabilities = DefaultCapabilities;

  quint16 Port() const { return m_server.serverPort(); }
  // Every command line received, in order.
  QList<QByteArray> Received() const { return m_received; }
  QList<QByteArray> Mismatches() const { return m_mismatches; }
  // Parallel to Received(): earlier commands still unanswered when each one arrived.
  QList<int> InFlight() const { return m_inFlight; }
  int MaxInFlight() const;
  int CapaRequests() const { return m_capaRequests; }
  bool ScriptDone() const { return m_next >= m_script.size(); }
  bool ClientGone() const { return m_clientGone; }

  // Shorthands for scripts.
  static FakePop3Step Greeting(const QByteArray &reply) { return {QByteArray(), reply, false}; }
  static FakePop3Step Step(const QByteArray &expect, const QByteArray &reply)
  {
    return {expect, reply, false};
  }
  static FakePop3Step Drop(const QByteArray &expect, const QByteArray &partialReply = {})
  {
    return {expect, partialReply, true};
  }
  // The reply to TOP of a short message with this subject.
  static QByteArray TopReply(const char *subject)
  {
    return QByteArray("+OK\r\nFrom: a@example.org\r\nSubject: ") + subject +
           "\r\n\r\nbody\r\n.\r\n";
  }
  // A whole check of a mailbox of two messages ("One" and "Two"), step by step.
  static QList<FakePop3Step> TwoMessageCheck()
  {
    return {Greeting("+OK ready\r\n"),
            Step("USER", "+OK\r\n"),
            Step("PASS", "+OK\r\n"),
            Step("LIST", "+OK\r\n1 120\r\n2 130\r\n.\r\n"),
            Step("UIDL", "+OK\r\n1 uid-1\r\n2 uid-2\r\n.\r\n"),
            Step("TOP 1 ", TopReply("One")),
            Step("TOP 2 ", TopReply("Two")),
            Step("QUIT", "+OK bye\r\n")};
  }

private:
  void OnNewConnection();
  void OnReadyRead();
  void Play(const FakePop3Step &step);
  void AnswerCapa();

  QTcpServer m_server;
  QPointer<QTcpSocket> m_socket;
  QList<FakePop3Step> m_script;
  qsizetype m_next = 0;
  QByteArray m_buffer;
  QList<QByteArray> m_received;
  QList<QByteArray> m_mismatches;
  QList<int> m_inFlight;
  int m_capaRequests = 0;
  bool m_dropped = false;
  bool m_clientGone = false;
};
