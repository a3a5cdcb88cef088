/*
 * Runs complete POP3 sessions against a Dovecot server filled with three messages and inspects the
 * session object afterwards. The suite starts the server once; each test sets up a mailbox,
 * changes login, TLS or port for each case, and lets RunCheck drive the event loop until the
 * recording host has seen the session close. The test parameter goes into a static switch of the
 * client, which TearDown puts back.
 */
#include "RecordingSessionHost.h"
#include "support/DovecotServer.h"

#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/TCommandManager.h"
#include "engine/TPOP3Thread.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kWaitMs = 30000;

// The last body line begins with a dot. POP3 sends such a line with a second dot in front, which
// the client has to take off again.
QByteArray Message(int n)
{
  return "From: Sender " + QByteArray::number(n) +
         " <sender@example.org>\nTo: alice@example.org\nSubject: Message " + QByteArray::number(n) +
         "\nDate: Mon, 4 Dec 2023 10:00:00 +0000\n\nLine one\n.dot line\n";
}
} // namespace

// Check dialogues against a real POP3 server: the login kinds, both ways of TLS, and the
// failures a user meets most (wrong password, unknown certificate, nothing listening). Dovecot
// offers PIPELINING: each dialogue runs pipelined and with pipelining switched off.
class DovecotSessionTest : public ::testing::TestWithParam<bool>
{
protected:
  // A failed start leaves both a server object and a skip reason behind, so TearDownTestSuite
  // deletes the object in that case too. Deleting a null pointer does nothing.
  static void SetUpTestSuite()
  {
    skipReason = DovecotServer::Unavailable();
    if (!skipReason.isEmpty())
      return;
    server = new DovecotServer;
    server->AddUser("alice", "alice-pw");
    for (int n = 1; n <= 3; ++n)
      server->AddMessage("alice", Message(n));
    QString error;
    if (!server->Start(&error))
      skipReason = QStringLiteral("Dovecot did not start: ") + error;
  }

  static void TearDownTestSuite()
  {
    delete server;
    server = nullptr;
  }

  // The switch is static and would carry over into other tests of the same process, so its old
  // value is kept before the parameter replaces it.
  void SetUp() override
  {
    if (!skipReason.isEmpty())
      GTEST_SKIP() << skipReason.toStdString();
    m_pipeliningWas = TPop3Client::PipeliningEnabled;
    TPop3Client::PipeliningEnabled = GetParam();
    Settings().MsgLines = 25;
    mailbox.Name = QStringLiteral("Dovecot");
    mailbox.Host = QStringLiteral("127.0.0.1");
    mailbox.User = QStringLiteral("alice");
    mailbox.Pass = QStringLiteral("alice-pw");
    mailbox.ServerPort = server->Port();
    mailbox.GUID = TMailbox::NewGUID();
  }

  void TearDown() override { TPop3Client::PipeliningEnabled = m_pipeliningWas; }

  // The wait ends as soon as host.Closed is 1 or more, so a caller that checks several times must
  // reset host first. A timeout is recorded as a failure, but the session is still returned.
  std::unique_ptr<TPOP3Thread> RunCheck()
  {
    auto session = std::make_unique<TPOP3Thread>(mailbox, commands, host);
    session->Start(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Closed >= 1; }, kWaitMs))
        << "no close; server log:\n"
        << server->LogText().toStdString();
    return session;
  }

  static inline DovecotServer *server = nullptr;
  static inline QString skipReason;
  TMailbox mailbox;
  TCommandManager commands;
  RecordingSessionHost host;
  bool m_pipeliningWas = true;
};

TEST_P(DovecotSessionTest, CheckReadsTheMailboxWithEveryLoginAndTls)
{
  struct Case {
    const char *name;
    int authType;
    bool implicitTls;
    bool startTls;
  };
  const Case cases[] = {
      {"USER and PASS", TMailbox::atBasic, false, false},
      {"APOP", TMailbox::atAPOP, false, false},
      {"implicit TLS", TMailbox::atBasic, true, false},
      {"STARTTLS with APOP", TMailbox::atAPOP, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingSessionHost();
    mailbox.AuthType = c.authType;
    mailbox.UseSSL = c.implicitTls;
    mailbox.UseSTLS = c.startTls;
    mailbox.ServerPort = c.implicitTls ? server->TlsPort() : server->Port();
    // The two TLS cases need this, as the server's certificate is refused without it; the plain
    // cases get it too.
    mailbox.TrustedFingerprint = server->Fingerprint();
    auto session = RunCheck();

    EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle) << session->StatusText().toStdString();
    EXPECT_EQ(session->Client().Pipelining(), GetParam());
    EXPECT_TRUE(session->ClosedAfterQuit());
    EXPECT_EQ(session->MessageCount(), 3);
    EXPECT_EQ(session->ServerUIDLs().size(), 3);
    // Stops the test on a wrong count, because the next lines read the entry at index 1.
    ASSERT_EQ(session->RawMessages().size(), 3);
    EXPECT_TRUE(session->RawMessages()[1].contains("Subject: Message 2"));
    EXPECT_TRUE(session->RawMessages()[1].contains(".dot line"));
    if (c.implicitTls || c.startTls) {
      EXPECT_EQ(session->Client().PeerFingerprint(), server->Fingerprint().toLower());
    }
  }
}

TEST_P(DovecotSessionTest, FailuresShowTheirReason)
{
  // Port 0 lets the system pick a free port. The probe stops listening at the end of the block,
  // which leaves a port number where a connection should be refused.
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closedPort = probe.serverPort();
  }
  struct Case {
    const char *name;
    QString password;
    bool implicitTls;
    quint16 port;
    QString statusStart;
  };
  const Case cases[] = {
      {"wrong password", "wrong", false, server->Port(), "Error: [AUTH] Authentication failed"},
      {"untrusted certificate", "alice-pw", true, server->TlsPort(),
       "Error: The server's certificate is not trusted"},
      {"closed port", "alice-pw", false, closedPort, "Error: Connection refused"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingSessionHost();
    mailbox.Pass = c.password;
    mailbox.UseSSL = c.implicitTls;
    mailbox.ServerPort = c.port;
    // With a fingerprint set, the untrusted certificate would be accepted and its case could not
    // fail.
    mailbox.TrustedFingerprint.clear();
    auto session = RunCheck();
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Failed);
    EXPECT_TRUE(session->StatusText().startsWith(c.statusStart))
        << session->StatusText().toStdString();
    EXPECT_TRUE(session->RawMessages().isEmpty());
  }
}

// Bool() runs each test with false and with true; the function turns these into the readable name
// endings OneAtATime and Pipelined.
INSTANTIATE_TEST_SUITE_P(Pipelining, DovecotSessionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                           return param.param ? "Pipelined" : "OneAtATime";
                         });
