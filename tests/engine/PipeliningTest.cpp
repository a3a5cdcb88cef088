/*
 * Plays scripted POP3 dialogues with pipelining on and off and checks that a session ends up the
 * same either way. The script builders produce the server's side, Run plays one script with a
 * fresh server, queue, host and session, and Observed holds what came out of it for comparison.
 * The remaining tests look at the number of commands in flight, at the place of an inserted read,
 * and at the server's login delay. The pipelining switch, the settings and the log page are shared
 * by the whole process, so the fixture sets or clears them before a dialogue starts.
 */
#include "RecordingSessionHost.h"
#include "support/FakePop3Server.h"

#include "engine/core/EngineFixture.h"

#include "app/Settings.h"
#include "app/TMailbox.h"
#include "engine/TCommandManager.h"
#include "engine/TPOP3Thread.h"
#include "message/TMailItem.h"
#include "platform/LogPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{
using Steps = QList<FakePop3Step>;
using Server = FakePop3Server;
constexpr int kWaitMs = 20000;
// The greeting, USER, PASS, LIST and UIDL take indexes 0 to 4, so the step for TOP n stands at
// kFirstTop + n - 1.
constexpr int kFirstTop = 5; // index of the first TOP step in a check script

QByteArray Number(int n)
{
  return QByteArray::number(n);
}

QByteArray Head(int n)
{
  // Dot-stuffed lines and an empty one: kept replies are handed over whole and must read the
  // same as replies read line by line.
  return "+OK\r\nSubject: message " + Number(n) + "\r\n\r\nbody " + Number(n) +
         "\r\n..dotted\r\n\r\n.\r\n";
}

// Builds a check of `count` messages in count + 6 steps. With 12 messages TOP 1 is step 5, TOP 12
// is step 16 and QUIT is step 17. The 25 in each TOP has to agree with the MsgLines that SetUp
// sets, or the server would see another command than the scripted one.
Steps CheckScript(int count)
{
  QByteArray list = "+OK\r\n";
  QByteArray uidl = "+OK\r\n";
  for (int n = 1; n <= count; ++n) {
    list += Number(n) + " 100\r\n";
    uidl += Number(n) + " uid-" + Number(n) + "\r\n";
  }
  Steps steps = {Server::Greeting("+OK ready\r\n"), Server::Step("USER alice", "+OK\r\n"),
                 Server::Step("PASS secret", "+OK\r\n"), Server::Step("LIST", list + ".\r\n"),
                 Server::Step("UIDL", uidl + ".\r\n")};
  for (int n = 1; n <= count; ++n)
    steps.append(Server::Step("TOP " + Number(n) + " 25", Head(n)));
  steps.append(Server::Step("QUIT", "+OK bye\r\n"));
  return steps;
}

// An erase of a mailbox of `count` messages in which every even one is marked.
Steps EraseScript(int count)
{
  QByteArray list = "+OK\r\n";
  QByteArray uidl = "+OK\r\n";
  for (int n = 1; n <= count; ++n) {
    list += Number(n) + " 100\r\n";
    uidl += Number(n) + " uid-" + Number(n) + "\r\n";
  }
  Steps steps = {Server::Greeting("+OK ready\r\n"),      Server::Step("USER alice", "+OK\r\n"),
                 Server::Step("PASS secret", "+OK\r\n"), Server::Step("STAT", "+OK\r\n"),
                 Server::Step("LIST", list + ".\r\n"),   Server::Step("UIDL 1", "+OK 1 uid-1\r\n"),
                 Server::Step("UIDL", uidl + ".\r\n")};
  // Seven steps come before the deletions, so DELE 2 is step 7, DELE 4 is step 8 and DELE 6 is
  // step 9. The erase cases below replace steps by these indexes.
  for (int n = 2; n <= count; n += 2)
    steps.append(Server::Step("DELE " + Number(n), "+OK\r\n"));
  steps.append(Server::Step("QUIT", "+OK bye\r\n"));
  return steps;
}

// Waits in the event loop for the condition. QTest::qWaitFor naps between polls, which costs
// a nap per round trip; blocking until the next event keeps a long dialogue quick.
bool WaitUntil(const std::function<bool()> &done)
{
  // Without this tick a silent connection would block processEvents for good, and the time limit
  // would never be looked at. It wakes the loop at least about every 50 ms.
  QTimer wakeUp;
  wakeUp.start(50);
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > kWaitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Works on its own copy of the script and replaces one step, so the index must lie inside it. The
// steps after the replaced one stay, which lets a test notice a client that carries on after a
// fault.
Steps With(Steps steps, int index, const FakePop3Step &step)
{
  steps[index] = step;
  return steps;
}

// What a session and its owner went through, as far as anyone outside the client can see.
struct Observed {
  QStringList log;
  TPOP3Thread::TState state = TPOP3Thread::TState::Idle;
  QString status;
  bool closedAfterQuit = false;
  TPOP3Thread::TPhase phase = TPOP3Thread::TPhase::Check;
  QList<QByteArray> messages;
  // The counts start at -1, which no finished run reports, so a value that was never filled in
  // stands out.
  int toLoad = -1;
  int postProcessed = -1;
  int closed = -1;
  int seenListSaves = -1;
  bool quitReceived = false;
  // The largest number of commands the server saw waiting together. It is the one field the
  // comparison leaves out, because it has to differ between the two ways of running.
  int maxInFlight = -1;

  bool operator==(const Observed &other) const
  {
    return log == other.log && state == other.state && status == other.status &&
           closedAfterQuit == other.closedAfterQuit && phase == other.phase &&
           messages == other.messages && toLoad == other.toLoad &&
           postProcessed == other.postProcessed && closed == other.closed &&
           seenListSaves == other.seenListSaves && quitReceived == other.quitReceived;
  }
};

// GoogleTest finds this through the argument's namespace and uses it when a comparison fails.
// Without it the failure would show raw bytes in place of the state and the log.
void PrintTo(const Observed &observed, std::ostream *os)
{
  *os << "state " << int(observed.state) << " (" << observed.status.toStdString() << "), "
      << observed.messages.size() << " messages, to load " << observed.toLoad << ", log:";
  for (const QString &line : observed.log)
    *os << "\n  " << line.toStdString();
}
} // namespace

class PipeliningTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_pipeliningWas = TPop3Client::PipeliningEnabled;
    // This gives the "25" in the scripted TOP commands.
    Settings().MsgLines = 25;
    mailbox.Name = QStringLiteral("Home");
    mailbox.Host = QStringLiteral("127.0.0.1");
    mailbox.User = QStringLiteral("alice");
    mailbox.Pass = QStringLiteral("secret");
    mailbox.GUID = TMailbox::NewGUID();
  }

  void TearDown() override { TPop3Client::PipeliningEnabled = m_pipeliningWas; }

  enum class TKind { Check, Erase };

  // Plays one script to its end and copies out everything worth comparing, since the server, the
  // host and the session are gone when it returns. The switch and the server's capabilities must
  // be set before the session starts, because the login is where they take effect. Whether
  // pipelining was really in use is left in lastPipelining, apart from the result, so that it
  // doesn't disturb the comparison.
  Observed Run(const Steps &script, bool pipelining, TKind kind = TKind::Check,
               const QList<QByteArray> &capabilities = {"PIPELINING"})
  {
    TPop3Client::PipeliningEnabled = pipelining;
    LogPage::instance().clear();
    Server server(script);
    server.Capabilities = capabilities;
    mailbox.ServerPort = server.Port();
    // A session takes its items out of the queue when it is freed, so the queue is declared first
    // and thereby outlives it.
    TCommandManager commands;
    RecordingSessionHost host;
    TPOP3Thread session(mailbox, commands, host);
    if (kind == TKind::Erase) {
      // Marks more UIDLs than the mailbox holds. With 12 messages only uid-2 to uid-12 meet a
      // message, and the rest lead to no command. A script of more than 101 messages would need a
      // higher limit here.
      for (int n = 2; n <= 100; n += 2)
        session.MarkUidl("uid-" + QString::number(n));
      session.StartErase();
    } else {
      session.Start(false);
    }
    // An ASSERT can't be used in a function that returns a value, so after a timeout the state is
    // still collected and shows how far the session came.
    EXPECT_TRUE(WaitUntil([&] { return host.Closed >= 1; }));
    lastPipelining = session.Client().Pipelining();
    Observed observed;
    observed.log = LogPage::instance().lines();
    observed.state = session.State();
    observed.status = session.StatusText();
    observed.closedAfterQuit = session.ClosedAfterQuit();
    observed.phase = session.Phase();
    observed.messages = session.RawMessages();
    observed.toLoad = session.ToLoad();
    observed.postProcessed = host.PostProcessed;
    observed.closed = host.Closed;
    observed.seenListSaves = host.SeenListSaves;
    observed.quitReceived = server.Received().contains("QUIT");
    observed.maxInFlight = server.MaxInFlight();
    return observed;
  }

  TMailbox mailbox;
  bool lastPipelining = false;
  bool m_pipeliningWas = true;
};

TEST_F(PipeliningTest, PipelinedDialoguesLookToTheSessionExactlyLikeOneCommandAtATime)
{
  constexpr int count = 12;
  // Index 7: five opening steps, then TOP 1 and TOP 2.
  const int top3 = kFirstTop + 2;
  struct Case {
    const char *name;
    Steps script;
    TKind kind;
  };
  // The runs after the loop pick cases 0, 1 and 6 by position, so a new case belongs at the end.
  const Case cases[] = {
      {"check", CheckScript(count), TKind::Check},
      {"drop right after a complete reply", With(CheckScript(count), top3, Server::Drop("TOP 3")),
       TKind::Check},
      {"drop inside a reply",
       With(CheckScript(count), top3, Server::Drop("TOP 3", "+OK\r\nSubject: cut\r\n")),
       TKind::Check},
      {"refused read", With(CheckScript(count), top3, Server::Step("TOP 3", "-ERR gone\r\n")),
       TKind::Check},
      {"drop before the QUIT reply",
       With(CheckScript(count), kFirstTop + count, Server::Drop("QUIT")), TKind::Check},
      {"erase", EraseScript(count), TKind::Erase},
      {"erase with a refused deletion",
       With(EraseScript(count), 8, Server::Step("DELE 4", "-ERR locked\r\n")), TKind::Erase},
      {"erase dropped among the deletions", With(EraseScript(count), 9, Server::Drop("DELE 6")),
       TKind::Erase},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Observed oneAtATime = Run(c.script, false, c.kind);
    // The server reports 0, not 1, when each command waits for the reply to the one before.
    EXPECT_EQ(oneAtATime.maxInFlight, 0);
    const Observed pipelined = Run(c.script, true, c.kind);
    EXPECT_TRUE(lastPipelining);
    EXPECT_GT(pipelined.maxInFlight, 0) << "nothing was ever in flight together";
    EXPECT_EQ(pipelined, oneAtATime);
  }
  // The faults did end the dialogues where they should (the comparison alone would also
  // pass if both ways were wrong alike).
  const Observed refused = Run(cases[6].script, true, TKind::Erase);
  EXPECT_EQ(refused.state, TPOP3Thread::TState::Failed);
  EXPECT_FALSE(refused.quitReceived);
  const Observed checked = Run(cases[0].script, true);
  ASSERT_EQ(checked.messages.size(), count);
  // The status line and the closing dot are gone, and the doubled dot of "..dotted" has become
  // one.
  EXPECT_EQ(checked.messages[11], "Subject: message 12\r\n\r\nbody 12\r\n.dotted\r\n\r\n");
  const Observed dropped = Run(cases[1].script, true);
  EXPECT_EQ(dropped.state, TPOP3Thread::TState::Failed);
  // The connection ended at TOP 3, so two heads were complete and 10 of the 12 messages were still
  // to be loaded.
  EXPECT_EQ(dropped.messages.size(), 2);
  EXPECT_EQ(dropped.toLoad, count - 2);
}

TEST_F(PipeliningTest, CommandsAreInFlightTogetherOnlyWhenTheServerOffersPipeliningAndItIsOn)
{
  struct Case {
    const char *name;
    QList<QByteArray> capabilities;
    bool switchedOn;
    bool pipelined;
  };
  // Pipelining needs both the offer and the switch. The last case offers it in small letters, as
  // capability names are compared without regard to case.
  const Case cases[] = {
      {"CAPA refused", {}, true, false},
      {"no PIPELINING", {"TOP", "UIDL", "USER"}, true, false},
      {"switched off", {"PIPELINING"}, false, false},
      {"offered", {"TOP", "pipelining", "UIDL"}, true, true},
  };
  // Enough messages to fill the window more than twice.
  const int count = 2 * TPop3Client::kMaxCommandsAhead + 50;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Observed observed = Run(CheckScript(count), c.switchedOn, TKind::Check, c.capabilities);
    EXPECT_EQ(lastPipelining, c.pipelined);
    EXPECT_EQ(observed.state, TPOP3Thread::TState::Idle) << observed.status.toStdString();
    EXPECT_EQ(observed.messages.size(), count);
    EXPECT_TRUE(observed.quitReceived);
    if (c.pipelined) {
      EXPECT_GT(observed.maxInFlight, 1);
      // The window is an upper limit. The mailbox holds more messages than fit into it twice, so a
      // client that sent everything at once would be caught here.
      EXPECT_LE(observed.maxInFlight, TPop3Client::kMaxCommandsAhead);
    } else {
      EXPECT_EQ(observed.maxInFlight, 0);
    }
  }
}

TEST_F(PipeliningTest, AReadInsertedAtTheFrontRunsRightAfterTheReadsInFlight)
{
  struct Case {
    bool pipelining;
    QList<QByteArray> reads;
  };
  // One at a time, only TOP 1 has gone out when the extra read is inserted, so it overtakes TOP 2.
  // With pipelining TOP 2 and TOP 3 are already on their way and can't be overtaken, so the same
  // insertion comes out last.
  const Case cases[] = {
      {false, {"TOP 1 25", "TOP 3 40", "TOP 2 25", "TOP 3 25"}},
      {true, {"TOP 1 25", "TOP 2 25", "TOP 3 25", "TOP 3 40"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pipelining ? "pipelined" : "one at a time");
    TPop3Client::PipeliningEnabled = c.pipelining;
    Steps script = CheckScript(3).mid(0, kFirstTop);
    // The character at index 4 is the message number, so "TOP 2 25" is answered with Head(2); this
    // works for single digits only. The 40-line read gets Head(33), so its text can't be mistaken
    // for the ordinary head of message 3.
    for (const QByteArray &read : c.reads)
      script.append(Server::Step(read, read == "TOP 3 40" ? Head(33) : Head(read[4] - '0')));
    script.append(Server::Step("QUIT", "+OK\r\n"));
    Server server(script);
    server.Capabilities = {"PIPELINING"};
    mailbox.ServerPort = server.Port();
    TCommandManager commands;
    RecordingSessionHost host;
    TPOP3Thread session(mailbox, commands, host);
    TMailItem entry;
    entry.MsgNum = 3;
    QList<QByteArray> heads;
    // The user asks for more lines of message 3 while the check reads the first heads.
    session.ParseMessage = [&](TPOP3Thread &, const QByteArray &text) {
      heads.append(text);
      // Only the first head triggers the insertion; doing it for each head would queue the read
      // three times.
      if (heads.size() == 1)
        commands.InsertReadForEntry(&session, &entry, 40);
    };
    session.Start(false);
    ASSERT_TRUE(WaitUntil([&] { return host.Closed >= 1; }));
    // No mismatch and a finished script together prove the order of the commands, which is the
    // point of the test.
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().value(0).toStdString();
    EXPECT_TRUE(server.ScriptDone());
    EXPECT_EQ(session.State(), TPOP3Thread::TState::Idle);
    EXPECT_EQ(entry.Text, QByteArray("Subject: message 33\r\n\r\nbody 33\r\n.dotted\r\n\r\n"));
    // The text of the inserted read goes to its entry and not through ParseMessage, so only the
    // three heads of the check are counted.
    EXPECT_EQ(heads.size(), 3);
  }
}

TEST_F(PipeliningTest, LoginDelayHoldsTimedChecksBackAndSaysSo)
{
  TPop3Client::PipeliningEnabled = true;
  Server server(CheckScript(1));
  server.Capabilities = {"PIPELINING", "LOGIN-DELAY 300"};
  mailbox.ServerPort = server.Port();
  TCommandManager commands;
  RecordingSessionHost host;
  TPOP3Thread session(mailbox, commands, host);
  EXPECT_TRUE(session.TimedCheckAllowed()) << "no login yet, nothing to wait for";
  session.Start(false);
  ASSERT_TRUE(WaitUntil([&] { return host.Closed >= 1; }));
  ASSERT_EQ(session.LoginDelay(), 300);
  ASSERT_TRUE(session.LastLogin().isValid());

  LogPage::instance().clear();
  // The time to judge by is passed in, so nothing has to wait. 100 seconds after a login with a
  // delay of 300 the check is refused, and the log names the 200 seconds that remain; at exactly
  // 300 it is allowed again.
  EXPECT_FALSE(session.TimedCheckAllowed(session.LastLogin().addSecs(100)));
  ASSERT_EQ(LogPage::instance().lines().size(), 1);
  EXPECT_TRUE(LogPage::instance().lines()[0].contains("every 300 seconds"));
  EXPECT_TRUE(LogPage::instance().lines()[0].contains("200 seconds"));
  EXPECT_TRUE(session.TimedCheckAllowed(session.LastLogin().addSecs(300)));

  // A server that names no delay holds nothing back.
  Server plain(CheckScript(1));
  plain.Capabilities = {"PIPELINING"};
  mailbox.ServerPort = plain.Port();
  TPOP3Thread other(mailbox, commands, host);
  other.Start(false);
  // Both sessions report to the same host, so the second close brings the count to 2.
  ASSERT_TRUE(WaitUntil([&] { return host.Closed >= 2; }));
  ASSERT_EQ(other.LoginDelay(), 0);
  EXPECT_TRUE(other.TimedCheckAllowed(other.LastLogin()));
}

// The whole engine: a timed check right after a check does not log in again while the
// server's LOGIN-DELAY runs (the fake server would turn a second connection away).
TEST(LoginDelayEngineTest, TimedCheckWaitsForTheServersLoginDelay)
{
  EngineFixture fixture;
  Server server(CheckScript(1));
  server.Capabilities = {"PIPELINING", "LOGIN-DELAY 300"};
  fixture.AddAccount(QStringLiteral("Home"), QStringLiteral("alice"), QStringLiteral("secret"),
                     server.Port());
  ASSERT_TRUE(fixture.Check());
  ASSERT_EQ(fixture.Status(), QStringLiteral("Ready"));
  // Cleared after the first check, so a line about a skipped check can only come from the timed
  // one.
  LogPage::instance().clear();

  ASSERT_TRUE(fixture.TimedCheck());
  EXPECT_EQ(fixture.Status(), QStringLiteral("Ready"));
  // The message from the first check is still shown; a skipped check leaves the list as it was.
  EXPECT_EQ(fixture.Shown(), QStringList{QStringLiteral("message 1")});
  const QStringList log = LogPage::instance().lines();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &line) {
    return line.startsWith(QLatin1String("Home: - Timed check skipped")) &&
           line.contains(QLatin1String("every 300 seconds"));
  })) << log.join(QLatin1Char('\n')).toStdString();
}
