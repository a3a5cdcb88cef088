/*
 * Takes one session at a time through whole POP3 dialogues with a scripted server and checks the
 * commands sent, the final state and what the host was told. The fixture owns the mailbox, queue
 * and host, a test supplies the script, and RunCheck starts a check and waits until the connection
 * has closed. Results are read only after that close, because the session works from the event
 * loop. Fault tests cut the normal script at a chosen step and put a refusal or a dropped
 * connection there. Close counts add up in the shared host, so tests with several rounds reset it
 * in between.
 */
#include "RecordingSessionHost.h"
#include "support/FakePop3Server.h"

#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/TCommandManager.h"
#include "engine/TPOP3Thread.h"
#include "platform/LogPage.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace
{
using Steps = QList<FakePop3Step>;
using Server = FakePop3Server;
constexpr int kWaitMs = 20000;

// The part in angle brackets is the time stamp that APOP hashes together with the password. The
// digest expected in the APOP test holds for exactly these characters.
const QByteArray kGreeting = "+OK ready <1896.697170952@dbc.mtview.ca.us>\r\n";

// Tests replace or cut steps by index: 0 is the greeting, 3 LIST, 4 UIDL, 5 and 6 the two TOP
// reads, 7 QUIT. A step added in the middle would shift all of these.
Steps CheckScript()
{
  return {
      Server::Greeting(kGreeting),
      Server::Step("USER alice", "+OK\r\n"),
      Server::Step("PASS secret", "+OK logged in\r\n"),
      Server::Step("LIST", "+OK 2 messages\r\n1 120\r\n2 300\r\n.\r\n"),
      Server::Step("UIDL", "+OK\r\n1 uid-one\r\n2 uid-two\r\n.\r\n"),
      Server::Step("TOP 1 25", "+OK\r\nSubject: one\r\n\r\n..dotted\r\n.\r\n"),
      Server::Step("TOP 2 25", "+OK\r\nSubject: two\r\n.\r\n"),
      Server::Step("QUIT", "+OK bye\r\n"),
  };
}

// The greeting is no command, so this list is one shorter than the script.
const QList<QByteArray> kCheckCommands = {"USER alice", "PASS secret", "LIST", "UIDL",
                                          "TOP 1 25",   "TOP 2 25",    "QUIT"};

// The script up to (not including) step index, then the fault in its place.
Steps FaultAt(int index, const FakePop3Step &fault)
{
  Steps steps = CheckScript().mid(0, index);
  steps.append(fault);
  return steps;
}

bool LogHas(const QString &line)
{
  return LogPage::instance().lines().contains(line);
}
} // namespace

// Every dialogue runs twice: against a server that offers PIPELINING with the client's
// pipelining on, and with it switched off; the session must not tell the difference.
class TPOP3ThreadTest : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    m_pipeliningWas = TPop3Client::PipeliningEnabled;
    TPop3Client::PipeliningEnabled = GetParam();
    // PIPELINING is offered in both rounds, so the client's switch is the only difference between
    // them. The list is a static that servers created later start with, and TearDown has to empty
    // it for the tests of other files.
    FakePop3Server::DefaultCapabilities = {"TOP", "UIDL", "PIPELINING"};
    LogPage::instance().clear();
    Settings().MsgLines = 25;
    mailbox.Name = QStringLiteral("Home");
    mailbox.Host = QStringLiteral("127.0.0.1");
    mailbox.User = QStringLiteral("alice");
    mailbox.Pass = QStringLiteral("secret");
    mailbox.GUID = TMailbox::NewGUID();
  }

  void TearDown() override
  {
    TPop3Client::PipeliningEnabled = m_pipeliningWas;
    FakePop3Server::DefaultCapabilities.clear();
  }

  bool m_pipeliningWas = true;

  // The port goes into the mailbox before the session is made from it. The fixture's members
  // outlive the returned session, which works with them until it is freed.
  std::unique_ptr<TPOP3Thread> NewSession(quint16 port)
  {
    mailbox.ServerPort = port;
    return std::make_unique<TPOP3Thread>(mailbox, commands, host);
  }

  // Every connection ends with exactly one close; the test looks at the session after it.
  void WaitForClose(int closes = 1)
  {
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Closed >= closes; }, kWaitMs))
        << "the session's connection never closed";
  }

  std::unique_ptr<TPOP3Thread> RunCheck(Server &server)
  {
    auto session = NewSession(server.Port());
    session->Start(false);
    WaitForClose();
    return session;
  }

  TMailbox mailbox;
  TCommandManager commands;
  RecordingSessionHost host;
};

TEST_P(TPOP3ThreadTest, CheckReadsEveryMessageHeadAndEndsReady)
{
  Server server(CheckScript());
  auto session = RunCheck(server);

  EXPECT_EQ(server.Received(), kCheckCommands);
  EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
  EXPECT_EQ(session->StatusText(), QStringLiteral("Ready"));
  EXPECT_TRUE(session->ClosedAfterQuit());
  EXPECT_EQ(session->Phase(), TPOP3Thread::TPhase::Checked);
  // A clean check queues no post-processing. Failed checks and erases do so once, as the tests
  // below expect.
  EXPECT_EQ(host.PostProcessed, 0);
  EXPECT_EQ(session->MessageCount(), 2);
  EXPECT_EQ(session->Sizes(), (QList<qint64>{120, 300}));
  EXPECT_EQ(session->TotalSize(), 420);
  EXPECT_EQ(session->ServerUIDLs(), (QStringList{"uid-one", "uid-two"}));
  ASSERT_EQ(session->RawMessages().size(), 2);
  // The doubled dot at the start of a line is undone, and neither the status line nor the closing
  // dot belongs to the text.
  EXPECT_EQ(session->RawMessages()[0], "Subject: one\r\n\r\n.dotted\r\n");
  EXPECT_EQ(session->ToLoad(), 0);
  EXPECT_EQ(host.SeenListSaves, 1);
  EXPECT_GT(host.BytesReceived, 0);
  EXPECT_GT(host.BytesSent, 0);
  // The log shows that PASS was sent but not what was sent; the loop below makes sure the password
  // appears in no line at all.
  EXPECT_TRUE(LogHas("Home: > PASS *****"));
  EXPECT_TRUE(LogHas("Home: Messages: 2"));
  for (const QString &line : LogPage::instance().lines())
    EXPECT_FALSE(line.contains("secret")) << line.toStdString();
  // Every queued item ran (an item leaves the queue when it starts), and once: the dialogue
  // above holds no command twice although every addition asked the queue to run.
  EXPECT_EQ(commands.Count(), 0);
}

TEST_P(TPOP3ThreadTest, LineEndsOtherThanCrLfReadTheSame)
{
  for (const QByteArray &lineEnd : {QByteArray("\n"), QByteArray("\r")}) {
    Steps steps = CheckScript();
    // Each reply is rewritten with bare line feeds or bare carriage returns. The message text
    // still comes out with CRLF, so code behind the reader sees one form only.
    for (FakePop3Step &step : steps)
      step.Reply.replace("\r\n", lineEnd);
    Server server(steps);
    // Without this the close of the first round would end the wait of the second before its
    // dialogue had run.
    host.Closed = 0;
    auto session = RunCheck(server);
    EXPECT_EQ(server.Received(), kCheckCommands);
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
    ASSERT_EQ(session->RawMessages().size(), 2);
    EXPECT_EQ(session->RawMessages()[0], "Subject: one\r\n\r\n.dotted\r\n");
  }
}

TEST_P(TPOP3ThreadTest, MalformedListingLinesAreToleratedAndOverlongLinesCut)
{
  Steps steps = CheckScript();
  // A size that is no number becomes -1 and is left out of the total, which is why 300 alone is
  // counted. The message itself stays in the list and its head is still read.
  steps[3].Reply = "+OK\r\n1 abc\r\n2 300\r\n.\r\n";
  // "abc,def" is cut at the comma and arrives as "abc". Number 3 lies beyond the two listed
  // messages and is still reported to the host.
  steps[4].Reply = "+OK\r\n1 x\r\n3 abc,def\r\n.\r\n";
  // The line of 3 MiB is longer than the reader keeps. The surplus is dropped, but the reader must
  // still find the end of that line, or the Subject line after it would be lost.
  steps[5].Reply = "+OK\r\nX-Long: " + QByteArray(3 * 1024 * 1024, 'y') + "\r\nSubject: a\r\n.\r\n";
  Server server(steps);
  auto session = RunCheck(server);

  EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
  EXPECT_EQ(session->Sizes(), (QList<qint64>{-1, 300}));
  EXPECT_EQ(session->TotalSize(), 300);
  EXPECT_EQ(host.Uidls, (QList<QPair<int, QString>>{{1, "x"}, {3, "abc"}}));
  ASSERT_EQ(session->RawMessages().size(), 2);
  const QList<QByteArray> lines = session->RawMessages()[0].split('\n');
  ASSERT_EQ(lines.size(), 3); // two lines and what follows the last line end
  // Splitting at the line feed leaves the carriage return on the line, hence one more than the
  // limit.
  EXPECT_EQ(lines[0].size(), TPop3LineReader::kMaxLineLength + 1); // with its CR
  EXPECT_EQ(lines[1], "Subject: a\r");
}

TEST_P(TPOP3ThreadTest, ApopIsUsedOnlyWhenTheGreetingCarriesATimeStamp)
{
  struct Case {
    QByteArray greeting;
    QList<QByteArray> login;
  };
  // The digest is the worked example of the APOP definition.
  const Case cases[] = {
      {kGreeting, {"APOP alice c4c9334bac560ecc979e58001b3e22fb"}},
      {"+OK ready\r\n", {"USER alice", "PASS tanstaaf"}},
  };
  mailbox.AuthType = TMailbox::atAPOP;
  mailbox.Pass = QStringLiteral("tanstaaf");
  for (const Case &c : cases) {
    Steps steps = {Server::Greeting(c.greeting)};
    for (const QByteArray &command : c.login)
      steps.append(Server::Step(command, "+OK\r\n"));
    steps += {Server::Step("LIST", "+OK\r\n.\r\n"), Server::Step("UIDL", "+OK\r\n.\r\n"),
              Server::Step("QUIT", "+OK\r\n")};
    Server server(steps);
    host.Closed = 0;
    auto session = RunCheck(server);
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().value(0).toStdString();
    EXPECT_TRUE(server.ScriptDone());
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
  }
}

TEST_P(TPOP3ThreadTest, EmptyMailboxReadsNothing)
{
  // A step may give just the start of a command: "USER" accepts "USER alice", and the test checks
  // that there were no mismatches.
  Server server({Server::Greeting(kGreeting), Server::Step("USER", "+OK\r\n"),
                 Server::Step("PASS", "+OK\r\n"), Server::Step("LIST", "+OK 0\r\n.\r\n"),
                 Server::Step("UIDL", "+OK\r\n.\r\n"), Server::Step("QUIT", "+OK\r\n")});
  auto session = RunCheck(server);
  EXPECT_TRUE(server.ScriptDone());
  EXPECT_TRUE(server.Mismatches().isEmpty());
  EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
  EXPECT_EQ(session->MessageCount(), 0);
  EXPECT_TRUE(LogHas("Home: - No messages"));
  EXPECT_EQ(host.TrayHintResets, 1);
}

// Goes through the dialogue and breaks it at each command, by a refusal or by a lost connection.
// Whatever the place, the session must end Failed with the reason in its status, report one close,
// queue post-processing once and send no QUIT.
TEST_P(TPOP3ThreadTest, EveryFaultEndsFailedWithTheReason)
{
  // Whose words the reason is: ours, or the server's own "-ERR" text.
  constexpr auto ours = TPop3Failure::TOrigin::Local;
  constexpr auto theirs = TPop3Failure::TOrigin::Server;
  struct Case {
    const char *name;
    Steps script;
    QString status;
    TPop3Failure::TOrigin origin;
  };
  // Used with both origins below. The status text alone can't tell a lost connection from a server
  // that sends these very words, so only Origin separates them.
  const QString closed = QStringLiteral("Error: Connection closed by the server");
  const Case cases[] = {
      {"greeting -ERR", {Server::Greeting("-ERR busy\r\n")}, "Error: busy", theirs},
      {"USER -ERR", FaultAt(1, Server::Step("USER", "-ERR no user\r\n")), "Error: no user", theirs},
      {"PASS -ERR", FaultAt(2, Server::Step("PASS", "-ERR bad pass\r\n")), "Error: bad pass",
       theirs},
      {"LIST -ERR", FaultAt(3, Server::Step("LIST", "-ERR list\r\n")), "Error: list", theirs},
      {"UIDL -ERR", FaultAt(4, Server::Step("UIDL", "-ERR uidl\r\n")), "Error: uidl", theirs},
      {"TOP -ERR", FaultAt(5, Server::Step("TOP 1", "-ERR top\r\n")), "Error: top", theirs},
      {"QUIT -ERR", FaultAt(7, Server::Step("QUIT", "-ERR quit\r\n")), "Error: quit", theirs},
      // The server's text stays the server's even where it reads like ours.
      {"-ERR in our words",
       FaultAt(3, Server::Step("LIST", "-ERR Connection closed by the server\r\n")), closed,
       theirs},
      {"no status line", FaultAt(3, Server::Step("LIST", "hello\r\n")),
       "Error: Unexpected reply: hello", ours},
      {"drop before greeting", {Server::Drop("")}, closed, ours},
      {"drop after USER", FaultAt(1, Server::Drop("USER")), closed, ours},
      {"drop after PASS", FaultAt(2, Server::Drop("PASS")), closed, ours},
      {"drop in LIST", FaultAt(3, Server::Drop("LIST", "+OK\r\n1 120\r\n")), closed, ours},
      {"drop in UIDL", FaultAt(4, Server::Drop("UIDL", "+OK\r\n1 uid-one\r\n")), closed, ours},
      {"drop in TOP", FaultAt(5, Server::Drop("TOP 1", "+OK\r\nSubject: one\r\n")), closed, ours},
      {"drop before QUIT reply", FaultAt(7, Server::Drop("QUIT")), closed, ours},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Server server(c.script);
    // Puts fresh counters into the same host object. The session of the previous round is already
    // freed here, so no late report can reach the new counts.
    host = RecordingSessionHost();
    auto session = RunCheck(server);
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Failed);
    EXPECT_EQ(session->StatusText(), c.status);
    EXPECT_EQ(session->Failure().Origin, c.origin);
    EXPECT_FALSE(session->ClosedAfterQuit());
    EXPECT_EQ(host.PostProcessed, 1);
    EXPECT_EQ(host.Closed, 1);
    // Nothing more is sent after a failure, but for listings and reads already in flight.
    QList<QByteArray> unexpected = server.Mismatches();
    if (GetParam())
      unexpected.removeIf([](const QByteArray &command) {
        return command.startsWith("TOP ") || command == "UIDL";
      });
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.value(0).toStdString();
    // The commands that matched must be all of the script but its greeting. For the refused LIST
    // the script has four steps, so USER, PASS and LIST make three; for a refused greeting it is
    // zero.
    EXPECT_EQ(server.Received().size() - server.Mismatches().size(), c.script.size() - 1);
    EXPECT_FALSE(server.Mismatches().contains("QUIT"));
  }
}

TEST_P(TPOP3ThreadTest, ConnectionFailuresNameTheirCause)
{
  struct Case {
    QString host;
    quint16 port;
    QString status;
  };
  quint16 closedPort = 0;
  {
    // Listening on port 0 yields a free port, and the probe closes it again at the end of the
    // block. Nothing listens there afterwards, so the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closedPort = probe.serverPort();
  }
  const Case cases[] = {
      {"127.0.0.1", closedPort,
       "Error: Connection refused by 127.0.0.1 on port " + QString::number(closedPort)},
      {"no-such-host.invalid", 110, "Error: Host not found: no-such-host.invalid"},
  };
  for (const Case &c : cases) {
    host = RecordingSessionHost();
    mailbox.Host = c.host;
    auto session = NewSession(c.port);
    session->Start(false);
    WaitForClose();
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Failed);
    EXPECT_EQ(session->StatusText(), c.status);
  }
}

TEST_P(TPOP3ThreadTest, LoginWithLineBreakIsNeverSent)
{
  // Sent as it is, this name would put a second command, DELE 1, on the wire. The session must
  // fail before any login command goes out.
  mailbox.User = QStringLiteral("alice\r\nDELE 1");
  Server server({Server::Greeting("+OK\r\n")});
  auto session = RunCheck(server);
  EXPECT_EQ(session->State(), TPOP3Thread::TState::Failed);
  EXPECT_TRUE(server.Received().isEmpty());
}

TEST_P(TPOP3ThreadTest, RefusedStartTlsNeverFallsBackToClearText)
{
  mailbox.UseSTLS = true;
  Server server({Server::Greeting(kGreeting), Server::Step("STLS", "-ERR not here\r\n")});
  auto session = RunCheck(server);
  EXPECT_EQ(session->State(), TPOP3Thread::TState::Failed);
  EXPECT_TRUE(session->StatusText().contains("not here"));
  // STLS stands alone in the list: after the refusal neither USER nor PASS may follow, since they
  // would travel unencrypted.
  EXPECT_EQ(server.Received(), (QList<QByteArray>{"STLS"}));
}

TEST_P(TPOP3ThreadTest, CancelEndsAReplyThatNeverEnds)
{
  Steps steps = CheckScript().mid(0, 5);
  // The reply lacks its closing dot, so the session would wait for more lines without end.
  steps.append(Server::Step("TOP 1", "+OK\r\nSubject: one\r\n"));
  Server server(steps);
  auto session = NewSession(server.Port());
  session->Start(false);
  // Waiting for the first text makes sure that Cancel comes in the middle of the reply and not
  // during login.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session->MessageText().isEmpty(); }, kWaitMs));
  session->Cancel();
  WaitForClose();
  EXPECT_EQ(session->State(), TPOP3Thread::TState::Cancelled);
  EXPECT_EQ(session->StatusText(), QStringLiteral("Cancelled"));
  // Cancelling has to end the connection itself, not just change the state, so the server must see
  // the client go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.ClientGone(); }, kWaitMs));
}

// The messages leave the mailbox only when the server accepts the QUIT. So closedAfterQuit is true
// in just the first case: in the second QUIT went out but the connection dropped without an
// answer, and in the third it was never sent.
TEST_P(TPOP3ThreadTest, EraseDeletesMarkedMessagesAndCountsOnlyAnAnsweredQuit)
{
  struct Case {
    const char *name;
    FakePop3Step deleteThree;
    FakePop3Step quit;
    TPOP3Thread::TState state;
    bool closedAfterQuit;
    bool quitSent;
  };
  const FakePop3Step deleted = Server::Step("DELE 3", "+OK\r\n");
  const Case cases[] = {
      {"answered", deleted, Server::Step("QUIT", "+OK bye\r\n"), TPOP3Thread::TState::Idle, true,
       true},
      {"dropped", deleted, Server::Drop("QUIT"), TPOP3Thread::TState::Failed, false, true},
      // The server deletes only at an accepted QUIT: a refused DELE must keep it from going out.
      {"refused", Server::Step("DELE 3", "-ERR gone\r\n"), Server::Step("QUIT", "+OK\r\n"),
       TPOP3Thread::TState::Failed, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Server server({Server::Greeting(kGreeting), Server::Step("USER", "+OK\r\n"),
                   Server::Step("PASS", "+OK\r\n"), Server::Step("STAT", "+OK 3 600\r\n"),
                   Server::Step("LIST", "+OK\r\n1 100\r\n2 200\r\n3 300\r\n.\r\n"),
                   Server::Step("UIDL 1", "+OK 1 uid-one\r\n"),
                   Server::Step("UIDL", "+OK\r\n1 uid-one\r\n2 uid-two\r\n3 uid-three\r\n.\r\n"),
                   Server::Step("DELE 2", "+OK\r\n"), c.deleteThree, c.quit});
    host = RecordingSessionHost();
    auto session = NewSession(server.Port());
    // The erase runs over a check that found the messages in another order.
    session->MarkUidl(QStringLiteral("UID-TWO"));
    session->MarkUidl(QStringLiteral("uid-three"));
    session->StartErase();
    WaitForClose();
    // An erase lists the mailbox afresh before it deletes, because message numbers hold for one
    // connection only. The marked UIDLs are looked up in that list and give numbers 2 and 3.
    QList<QByteArray> dialogue = {"USER alice", "PASS secret", "STAT",   "LIST",
                                  "UIDL 1",     "UIDL",        "DELE 2", "DELE 3"};
    if (c.quitSent)
      dialogue.append("QUIT");
    EXPECT_EQ(server.Received(), dialogue);
    EXPECT_EQ(session->State(), c.state);
    EXPECT_EQ(session->ClosedAfterQuit(), c.closedAfterQuit);
    // The phase tells which kind of run ended, not how well it went, so it is the same in all
    // three cases.
    EXPECT_EQ(session->Phase(), TPOP3Thread::TPhase::Erased);
    EXPECT_EQ(host.PostProcessed, 1);
    EXPECT_TRUE(session->ServerUIDLs().isEmpty());
  }
}

// Bool() yields false and true, so each test above runs once per value. The function turns the
// value into the ending of the test's name; endings must differ and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Pipelining, TPOP3ThreadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                           return param.param ? "Pipelined" : "OneAtATime";
                         });
