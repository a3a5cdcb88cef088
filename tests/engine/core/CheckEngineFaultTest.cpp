#include "EngineFixture.h"
#include "support/FakePop3Server.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>

#include <QTcpServer>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using Step = FakePop3Step;

// The erase of message 2 ("uid-2").
QList<Step> EraseScript()
{
  return {FakePop3Server::Greeting("+OK ready\r\n"),
          FakePop3Server::Step("USER", "+OK\r\n"),
          FakePop3Server::Step("PASS", "+OK\r\n"),
          FakePop3Server::Step("STAT", "+OK 2 250\r\n"),
          FakePop3Server::Step("LIST", "+OK\r\n1 120\r\n2 130\r\n.\r\n"),
          FakePop3Server::Step("UIDL 1", "+OK 1 uid-1\r\n"),
          FakePop3Server::Step("UIDL", "+OK\r\n1 uid-1\r\n2 uid-2\r\n.\r\n"),
          FakePop3Server::Step("DELE 2", "+OK\r\n"),
          FakePop3Server::Step("QUIT", "+OK bye\r\n")};
}

// The script cut at step `at`: the server drops the line instead of answering it.
QList<Step> CutAt(QList<Step> script, qsizetype at)
{
  script[at] = FakePop3Server::Drop(script[at].Expect);
  return script.mid(0, at + 1);
}

} // namespace

// Connections that break at every step, seen through the engine: the state of the session,
// what stays in the list, the marks, and a check that works afterwards.
class CheckEngineFaultTest : public ::testing::TestWithParam<int>, public EngineFixture
{
protected:
  // A fresh fake server for the account's next connection, on the port the account points
  // at; the account is added with the first one.
  FakePop3Server &Serve(QList<Step> script)
  {
    const quint16 port = server ? server->Port() : 0;
    server.reset();
    server = std::make_unique<FakePop3Server>(std::move(script), port);
    if (port == 0)
      AddAccount(QStringLiteral("Fake"), QStringLiteral("u"), QStringLiteral("p"), server->Port());
    return *server;
  }

  void CheckedAndMarked()
  {
    Serve(FakePop3Server::TwoMessageCheck());
    ASSERT_TRUE(Check());
    ASSERT_TRUE(server->Mismatches().isEmpty());
    ASSERT_EQ(Shown(), QStringList({"One", "Two"}));
    Mark(QStringLiteral("Two"));
  }

  void ExpectNextCheckWorks()
  {
    Serve(FakePop3Server::TwoMessageCheck());
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server->Mismatches().isEmpty()) << server->Mismatches().join(' ').toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Ready"));
    EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
    EXPECT_EQ(engine->ConnectionCount(), 0);
  }

  std::unique_ptr<FakePop3Server> server;
};

class CheckCutTest : public CheckEngineFaultTest
{
};

TEST_P(CheckCutTest, CheckCutAtAnyStepFailsAndKeepsWhatArrived)
{
  const qsizetype at = GetParam();
  Serve(CutAt(FakePop3Server::TwoMessageCheck(), at));
  ASSERT_TRUE(Check());

  EXPECT_TRUE(Failed()) << Status().toStdString();
  ASSERT_EQ(Progress().rowCount(), 1);
  EXPECT_TRUE(ProgressText(TProgressModel::colMessages).isEmpty());
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Error:")));
  // Heads that arrived before the cut stay listed; the rest never appear.
  const QStringList arrived = QStringList({"One", "Two"}).mid(0, qMax<qsizetype>(0, at - 5));
  EXPECT_EQ(Shown(), arrived);
  ExpectNextCheckWorks();
}

// Greeting, USER, PASS, LIST, UIDL, TOP 1, TOP 2, QUIT.
INSTANTIATE_TEST_SUITE_P(EveryStep, CheckCutTest, ::testing::Range(0, 8));

class EraseCutTest : public CheckEngineFaultTest
{
};

TEST_P(EraseCutTest, EraseCutBeforeTheQuitIsAnsweredRemovesNothing)
{
  CheckedAndMarked();
  FakePop3Server &eraseServer = Serve(CutAt(EraseScript(), GetParam()));
  ASSERT_TRUE(Erase());

  EXPECT_TRUE(Failed()) << Status().toStdString();
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_EQ(engine->MarkedCount(), 1);
  EXPECT_EQ(Marked(), QStringList({"Two"}));
  EXPECT_TRUE(engine->EraseMarkedEnabled());
  EXPECT_TRUE(eraseServer.Mismatches().isEmpty());
  ExpectNextCheckWorks();
}

// Greeting, USER, PASS, STAT, LIST, UIDL 1, UIDL, DELE 2, QUIT.
INSTANTIATE_TEST_SUITE_P(EveryStep, EraseCutTest, ::testing::Range(0, 9));

TEST_F(CheckEngineFaultTest, EraseRefusedByTheServerKeepsTheMarks)
{
  CheckedAndMarked();
  QList<Step> script = EraseScript();
  script[7] = FakePop3Server::Step("DELE 2", "-ERR no such message\r\n");
  script = script.mid(0, 8);
  Serve(script);
  ASSERT_TRUE(Erase());
  EXPECT_TRUE(Failed());
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_EQ(engine->MarkedCount(), 1);

  // The next erase that the server accepts removes the entry.
  FakePop3Server &eraseServer = Serve(EraseScript());
  ASSERT_TRUE(Erase());
  EXPECT_TRUE(eraseServer.ScriptDone());
  EXPECT_EQ(Shown(), QStringList({"One"}));
  EXPECT_EQ(engine->MarkedCount(), 0);
  EXPECT_EQ(ProgressText(TProgressModel::colMessages), QStringLiteral("1"));
}

// Sessions keep their account: adding another one between checks must leave it in place.
TEST_F(CheckEngineFaultTest, AnAccountAddedAfterACheckLeavesTheCheckedSessionsTheirAccounts)
{
  Serve(FakePop3Server::TwoMessageCheck());
  ASSERT_TRUE(Check());
  quint16 refusedPort = 0;
  {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    refusedPort = closed.serverPort();
  }
  AddAccount(QStringLiteral("Later"), QStringLiteral("u"), QStringLiteral("p"), refusedPort);

  FakePop3Server &timed =
      Serve({FakePop3Server::Greeting("+OK ready\r\n"), FakePop3Server::Step("USER u", "+OK\r\n"),
             FakePop3Server::Step("PASS p", "+OK\r\n"),
             FakePop3Server::Step("LIST", "+OK\r\n1 120\r\n2 130\r\n.\r\n"),
             FakePop3Server::Step("UIDL", "+OK\r\n1 uid-1\r\n2 uid-2\r\n.\r\n"),
             FakePop3Server::Step("QUIT", "+OK bye\r\n")});
  ASSERT_TRUE(TimedCheck());
  EXPECT_TRUE(timed.ScriptDone()) << timed.Mismatches().join(' ').toStdString();
  EXPECT_EQ(Status(0), QStringLiteral("Ready"));
  EXPECT_TRUE(Failed(1)) << Status(1).toStdString();
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
}

// The tables under a check: a damaged file, a disk that is full, and two accounts whose
// servers hand out the same UIDLs.
class CheckEngineTablesTest : public CheckEngineFaultTest
{
protected:
  QString TablesFile() const { return dataFolder.filePath(QStringLiteral("Data/Vantrel.db")); }
};

TEST_F(CheckEngineTablesTest, ADamagedTablesFileIsReportedAtStart)
{
  EXPECT_TRUE(engine->StartWarning().isEmpty());
  EXPECT_TRUE(prompt.Notices.isEmpty());
  engine.reset();
  QFile file(TablesFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray(8192, 'x'));
  file.close();

  NewEngine();
  ASSERT_EQ(prompt.Notices.size(), 1);
  EXPECT_TRUE(prompt.Notices[0].contains(QStringLiteral("damaged")))
      << prompt.Notices[0].toStdString();
  EXPECT_EQ(engine->StartWarning(), prompt.Notices[0]);
  // The check itself goes on with the new tables.
  ExpectNextCheckWorks();
}

TEST_F(CheckEngineTablesTest, SeenRecordsThatCannotBeStoredFailTheCheck)
{
  Settings().DoNotShowRead = true;
  Serve(FakePop3Server::TwoMessageCheck());
  {
    TFileSizeLimit full(QFileInfo(TablesFile() + QStringLiteral("-wal")).size());
    ASSERT_TRUE(Check());
  }
  EXPECT_TRUE(Failed());
  EXPECT_TRUE(Status().contains(QStringLiteral("could not be stored"))) << Status().toStdString();
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  // Nothing was recorded: the next check shows both again, and works.
  ExpectNextCheckWorks();
}

TEST_F(CheckEngineTablesTest, AccountsWithTheSameUidlsDoNotHideEachOthersMail)
{
  Settings().DoNotShowRead = true;
  Serve(FakePop3Server::TwoMessageCheck());
  ASSERT_TRUE(Check());
  ASSERT_EQ(Shown(), QStringList({"One", "Two"}));

  // Another server that numbers its messages the same way.
  FakePop3Server other({FakePop3Server::Greeting("+OK ready\r\n"),
                        FakePop3Server::Step("USER", "+OK\r\n"),
                        FakePop3Server::Step("PASS", "+OK\r\n"),
                        FakePop3Server::Step("LIST", "+OK\r\n1 120\r\n2 130\r\n.\r\n"),
                        FakePop3Server::Step("UIDL", "+OK\r\n1 uid-1\r\n2 uid-2\r\n.\r\n"),
                        FakePop3Server::Step("TOP 1 ", FakePop3Server::TopReply("Three")),
                        FakePop3Server::Step("TOP 2 ", FakePop3Server::TopReply("Four")),
                        FakePop3Server::Step("QUIT", "+OK bye\r\n")});
  AddAccount(QStringLiteral("Other"), QStringLiteral("u"), QStringLiteral("p"), other.Port());
  ASSERT_TRUE(engine->CheckOnly({QStringLiteral("Other")}));
  ASSERT_TRUE(Check());
  EXPECT_TRUE(other.Mismatches().isEmpty()) << other.Mismatches().join(' ').toStdString();
  EXPECT_EQ(Shown(), QStringList({"Three", "Four"}));
}
