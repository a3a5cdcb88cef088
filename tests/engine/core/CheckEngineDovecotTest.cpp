#include "EngineFixture.h"
#include "support/DovecotServer.h"

#include "engine/TPOP3Thread.h"
#include "message/MessagePreview.h"
#include "platform/LogPage.h"
#include "rules/TRule.h"
#include "store/TTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

QByteArray Message(const QByteArray &subject, int bodyLines = 2)
{
  QByteArray text = "From: Sender <sender@example.org>\nTo: user@example.org\nSubject: " +
                    subject + "\nDate: Mon, 4 Dec 2023 10:00:00 +0000\n\n";
  for (int line = 1; line <= bodyLines; ++line)
    text += "Body line " + QByteArray::number(line) + "\n";
  return text;
}

// Another mail client on the same mailbox: a plain blocking dialogue, test side only.
class OtherClient
{
public:
  OtherClient(quint16 port, const QByteArray &user, const QByteArray &password)
  {
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    m_ok = m_socket.waitForConnected(10000) && Reply().startsWith("+OK") &&
           Command("USER " + user).startsWith("+OK") &&
           Command("PASS " + password).startsWith("+OK");
  }

  bool Ok() const { return m_ok; }

  QByteArray Command(const QByteArray &command)
  {
    m_socket.write(command + "\r\n");
    return Reply();
  }

  // The lines of a multi-line reply after its status line.
  QList<QByteArray> ListCommand(const QByteArray &command)
  {
    QList<QByteArray> lines;
    if (!Command(command).startsWith("+OK"))
      return lines;
    for (QByteArray line = Reply(); line != "." && !line.isEmpty(); line = Reply())
      lines.append(line);
    return lines;
  }

  QByteArray Reply()
  {
    while (!m_socket.canReadLine())
      if (!m_socket.waitForReadyRead(10000))
        return QByteArray();
    return m_socket.readLine().trimmed();
  }

private:
  QTcpSocket m_socket;
  bool m_ok = false;
};

QStringList ServerUidls(quint16 port, const QByteArray &user, const QByteArray &password)
{
  OtherClient client(port, user, password);
  QStringList uidls;
  for (const QByteArray &line : client.ListCommand("UIDL"))
    uidls.append(QString::fromLatin1(line.mid(line.indexOf(' ') + 1)));
  client.Command("QUIT");
  return uidls;
}

void DeleteOnServer(quint16 port, const QByteArray &user, const QByteArray &password,
                    const QList<int> &numbers)
{
  OtherClient client(port, user, password);
  ASSERT_TRUE(client.Ok());
  for (int number : numbers)
    ASSERT_TRUE(client.Command("DELE " + QByteArray::number(number)).startsWith("+OK"));
  ASSERT_TRUE(client.Command("QUIT").startsWith("+OK"));
}

} // namespace

// Whole check runs, seen tracking, erases and reads of more lines against a real server. Each
// test has a mailbox of its own, so the tests never see each other's mail.
class CheckEngineDovecotTest : public ::testing::Test, public EngineFixture
{
protected:
  static void SetUpTestSuite()
  {
    skipReason = DovecotServer::Unavailable();
    if (!skipReason.isEmpty())
      return;
    server = new DovecotServer;
    // Every test gets a mailbox of its own; the users exist before the server reads its
    // users file, so no test depends on how soon the server notices a change to it.
    for (int n = 1; n <= kUsers; ++n)
      server->AddUser(UserName(n), UserName(n) + QStringLiteral("-pw"));
    QString error;
    if (!server->Start(&error))
      skipReason = QStringLiteral("Dovecot did not start: ") + error;
  }

  static void TearDownTestSuite()
  {
    delete server;
    server = nullptr;
  }

  void SetUp() override
  {
    if (!skipReason.isEmpty())
      GTEST_SKIP() << skipReason.toStdString();
    static int userCounter = 0;
    ASSERT_LT(userCounter, kUsers);
    user = UserName(++userCounter).toLatin1();
    password = user + "-pw";
  }

  static QString UserName(int n) { return QStringLiteral("user%1").arg(n); }
  static constexpr int kUsers = 16;

  void Deliver(const QByteArray &subject, int bodyLines = 2)
  {
    server->AddMessage(QString::fromLatin1(user), Message(subject, bodyLines));
  }

  TMailbox &Account(const QString &name = QStringLiteral("Box"))
  {
    return AddAccount(name, QString::fromLatin1(user), QString::fromLatin1(password),
                      server->Port());
  }

  // The program's log and the server's, for a failure message.
  std::string Log() const
  {
    return (LogPage::instance().lines().mid(qMax(0, LogPage::instance().lines().size() - 40))
                .join(QLatin1Char('\n')) +
            QStringLiteral("\n--- server ---\n") + server->LogText().right(3000))
        .toStdString();
  }

  static inline DovecotServer *server = nullptr;
  static inline QString skipReason;
  QByteArray user;
  QByteArray password;
};

TEST_F(CheckEngineDovecotTest, CheckListsEveryMessageAndRecordsItAsSeen)
{
  for (const char *subject : {"One", "Two", "Three"})
    Deliver(subject);
  Account();
  ASSERT_TRUE(Check()) << Log();

  EXPECT_EQ(Shown(), QStringList({"One", "Two", "Three"}));
  const TPOP3Thread &session = Session();
  EXPECT_EQ(session.State(), TPOP3Thread::TState::Idle);
  EXPECT_EQ(session.StatusText(), QStringLiteral("Ready"));
  EXPECT_EQ(session.MessageCount(), 3);
  EXPECT_EQ(engine->ConnectionCount, 0);
  ASSERT_EQ(engine->ProgressRows.size(), 1u);
  EXPECT_EQ(engine->ProgressRows[0].Messages, QStringLiteral("3"));
  for (const TMailItem *entry : engine->Lists.AllMessages) {
    EXPECT_GT(entry->Size, 0);
    EXPECT_EQ(engine->Tables.CountSeen(entry->UIDL), 1) << entry->UIDL.toStdString();
  }
  EXPECT_GT(engine->BytesReceived, 0);
}

TEST_F(CheckEngineDovecotTest, DoNotShowReadShowsOnlyNewMessagesBelowTheViewedLine)
{
  for (const char *subject : {"One", "Two", "Three"})
    Deliver(subject);
  Account();
  ASSERT_TRUE(Check()) << Log();
  Settings().DoNotShowRead = true;
  Deliver("Four");
  Deliver("Five");

  ASSERT_TRUE(Check()) << Log();
  EXPECT_EQ(Shown(), QStringList({"viewed:3", "Four", "Five"}));

  // Nothing new: nothing is read, and the line counts every message.
  ASSERT_TRUE(Check()) << Log();
  EXPECT_EQ(Shown(), QStringList({"viewed:5"}));

  // Loading them from the line reconnects and lists all five.
  engine->pmShowAllMessages(engine->Lists.ShownMessages.Items(0));
  ASSERT_TRUE(WaitIdle()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One", "Two", "Three", "Four", "Five"}));
}

TEST_F(CheckEngineDovecotTest, TimedCheckAddsOnlyUnseenMessagesAndReportsNewMail)
{
  Deliver("One");
  Deliver("Two");
  TMailbox &account = Account();
  ASSERT_TRUE(Check()) << Log();
  Deliver("Three");

  QSignalSpy newMail(engine.get(), &TCheckEngine::NewMail);
  ASSERT_TRUE(TimedCheck()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One", "Two", "Three"}));
  EXPECT_EQ(engine->Sessions.size(), 1u) << "the timed check reuses the session";
  // The reused session's progress row shows this check's count.
  ASSERT_EQ(engine->ProgressRows.size(), 1u);
  EXPECT_EQ(engine->ProgressRows[0].Messages, QStringLiteral("3"));
  ASSERT_TRUE(newMail.count() > 0 || newMail.wait(kWaitMs));
  const auto notices = engine->TakeNewMailNotices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].first, account.Name);
  EXPECT_EQ(notices[0].second, 1);

  // A timed check that finds nothing new reports nothing.
  ASSERT_TRUE(TimedCheck()) << Log();
  EXPECT_EQ(Shown().size(), 3);
  EXPECT_TRUE(engine->TakeNewMailNotices().isEmpty());
}

TEST_F(CheckEngineDovecotTest, MessagesDeletedElsewhereLeaveTheSeenRecordsAndTheList)
{
  for (const char *subject : {"One", "Two", "Three"})
    Deliver(subject);
  Account();
  ASSERT_TRUE(Check()) << Log();
  const QString goneUidl = ShownEntry(QStringLiteral("Two"))->UIDL;
  DeleteOnServer(server->Port(), user, password, {2});

  ASSERT_TRUE(TimedCheck()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One", "Three"}));
  EXPECT_EQ(engine->Tables.CountSeen(goneUidl), 0);
  EXPECT_EQ(engine->Tables.CountSeen(ShownEntry(QStringLiteral("Three"))->UIDL), 1);
}

// A run that defers the writes of the seen records gets them when it asks, or at the latest
// when the engine goes: a new message is recorded, and a record of a message gone from the
// server removed, before the run ends.
TEST_F(CheckEngineDovecotTest, DeferredSeenWritesHappenWhenAskedOrWhenTheEngineGoes)
{
  for (const char *subject : {"One", "Two", "Three"})
    Deliver(subject);
  Account();
  ASSERT_TRUE(Check()) << Log();
  const QString two = ShownEntry(QStringLiteral("Two"))->UIDL;
  const QString one = ShownEntry(QStringLiteral("One"))->UIDL;
  const QString three = ShownEntry(QStringLiteral("Three"))->UIDL;
  engine->DeferSeenWrites = true;

  DeleteOnServer(server->Port(), user, password, {2});
  ASSERT_TRUE(TimedCheck()) << Log();
  EXPECT_EQ(engine->Tables.CountSeen(two), 1);
  engine->WriteDeferredSeen();
  EXPECT_EQ(engine->Tables.CountSeen(two), 0);
  EXPECT_EQ(engine->Tables.CountSeen(one), 1);

  DeleteOnServer(server->Port(), user, password, {1});
  Deliver("Four");
  ASSERT_TRUE(TimedCheck()) << Log();
  ASSERT_NE(ShownEntry(QStringLiteral("Four")), nullptr) << Log();
  const QString four = ShownEntry(QStringLiteral("Four"))->UIDL;
  engine.reset();
  TTables tables(dataFolder.path() + QLatin1Char('/'));
  ASSERT_TRUE(tables.OpenTables());
  EXPECT_EQ(tables.CountSeen(one), 0);
  EXPECT_EQ(tables.CountSeen(three), 1);
  EXPECT_EQ(tables.CountSeen(four), 1);
}

TEST_F(CheckEngineDovecotTest, EraseDeletesExactlyTheMarkedUidlsAfterRenumbering)
{
  for (const char *subject : {"One", "Two", "Three", "Four"})
    Deliver(subject);
  Account();
  Settings().KeepHistory = true;
  ASSERT_TRUE(Check()) << Log();
  const QStringList before = ServerUidls(server->Port(), user, password);
  ASSERT_EQ(before.size(), 4);
  engine->SetEntryMark(ShownEntry(QStringLiteral("Three")), true);
  engine->SetEntryMark(ShownEntry(QStringLiteral("Four")), true);
  EXPECT_TRUE(engine->EraseMarkedEnabled());
  // Another client takes message 1: the marked ones are now numbers 2 and 3.
  DeleteOnServer(server->Port(), user, password, {1});

  QSignalSpy erased(engine.get(), &TCheckEngine::MessagesErased);
  ASSERT_TRUE(Erase()) << Log();
  EXPECT_EQ(prompt.Asked.size(), 1);
  EXPECT_EQ(ServerUidls(server->Port(), user, password), QStringList({before[1]}));
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_EQ(engine->Lists.MarkedCount, 0);
  EXPECT_FALSE(engine->EraseMarkedEnabled());
  EXPECT_TRUE(Session().MarkedUIDLs().isEmpty());
  EXPECT_EQ(erased.count(), 1);
  const auto history = engine->Tables.ReadDeleted();
  ASSERT_EQ(history.size(), 2);
  EXPECT_EQ(history[0].MailBox, QStringLiteral("Box"));
}

TEST_F(CheckEngineDovecotTest, RuleMarksReachTheEraseLikeUserMarks)
{
  Deliver("Hello");
  Deliver("Cheap spam offer");
  Account();
  auto rule = std::make_unique<TRule>();
  rule->Name = QStringLiteral("Spam");
  rule->Enabled = 1;
  rule->Action = ActBadAndMark;
  TCondition *condition = rule->AddCondition();
  condition->CondType = CondSubject;
  condition->Substrings = QStringLiteral("spam");
  condition->bContains = 1;
  condition->bAnyone = 1;
  engine->Rules.Add(std::move(rule));

  ASSERT_TRUE(Check()) << Log();
  const TMailItem *spam = ShownEntry(QStringLiteral("Cheap spam offer"));
  ASSERT_NE(spam, nullptr);
  EXPECT_EQ(spam->Mark, markDelete);
  EXPECT_EQ(spam->Kind, kindBad);
  EXPECT_EQ(engine->Lists.MarkedCount, 1);
  EXPECT_EQ(Session().MarkedUIDLs(), QStringList({spam->UIDL}));
  EXPECT_TRUE(engine->EraseMarkedEnabled());

  ASSERT_TRUE(Erase()) << Log();
  EXPECT_EQ(Shown(), QStringList({"Hello"}));
  EXPECT_EQ(ServerUidls(server->Port(), user, password).size(), 1);
}

TEST_F(CheckEngineDovecotTest, CancelledEraseLeavesMessagesAndMarks)
{
  Deliver("One");
  Deliver("Two");
  Account();
  ASSERT_TRUE(Check()) << Log();
  ASSERT_EQ(Shown(), QStringList({"One", "Two"})) << Log();
  engine->SetEntryMark(ShownEntry(QStringLiteral("Two")), true);

  engine->tbEraseMarkedClick();
  engine->Cancel();
  ASSERT_TRUE(WaitIdle()) << Log();
  EXPECT_EQ(Session().State(), TPOP3Thread::TState::Cancelled);
  EXPECT_EQ(ServerUidls(server->Port(), user, password).size(), 2);
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_EQ(engine->Lists.MarkedCount, 1);
  EXPECT_EQ(Session().MarkedUIDLs().size(), 1);

  // Answering No changes nothing either; a second erase then does the work.
  prompt.Answer = false;
  ASSERT_TRUE(Erase());
  EXPECT_EQ(Session().State(), TPOP3Thread::TState::Cancelled);
  prompt.Answer = true;
  ASSERT_TRUE(Erase()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One"}));
  EXPECT_EQ(ServerUidls(server->Port(), user, password).size(), 1);
}

TEST_F(CheckEngineDovecotTest, LoadNextLinesGrowsTheTextUntilTheMessageIsComplete)
{
  Deliver("Long", 60);
  Account();
  Settings().MsgLines = 5;
  Settings().NextLines = 30;
  ASSERT_TRUE(Check()) << Log();
  TMailItem *entry = ShownEntry(QStringLiteral("Long"));
  ASSERT_NE(entry, nullptr);
  QSignalSpy updated(engine.get(), &TCheckEngine::EntryTextUpdated);

  QStringList firstLines;
  for (int use = 1; use <= 2; ++use) {
    const qsizetype before = entry->Text.size();
    engine->tbLoadNextLinesClick(entry);
    ASSERT_TRUE(updated.wait(kWaitMs)) << Log();
    ASSERT_TRUE(WaitIdle());
    EXPECT_GT(entry->Text.size(), before);
    EXPECT_EQ(entry->Lines, 5 + 30 * use);
    const auto pane = PreviewPaneText(*entry, decodeText, Settings().NextLines, engine->Decoder);
    ASSERT_TRUE(pane.has_value());
    firstLines.append(pane->section(QLatin1Char('\n'), 0, 0).trimmed());
  }
  EXPECT_EQ(firstLines[0], QStringLiteral("*** Loaded 35 top lines of the message. ***"));
  EXPECT_EQ(firstLines[1], QStringLiteral("*** Message downloaded completely ***"));
  EXPECT_EQ(Session().State(), TPOP3Thread::TState::Idle);
}

namespace {

// The program built beside this test (build/src/vantrel for build/tests/engine/test_engine).
QString ProgramPath()
{
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../../src/vantrel"));
}

// A home of its own for the program, so that it shares no settings or tables with the tests.
QProcessEnvironment ProgramEnvironment(const QString &home)
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  const QList<QPair<QString, QString>> folders = {
      {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/.config")},
      {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/.local/share")},
      {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/.local/state")},
      {QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("/.cache")},
      {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run")}};
  for (const auto &[variable, folder] : folders) {
    QDir().mkpath(home + folder);
    environment.insert(variable, home + folder);
  }
  QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                           QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

struct ProgramRun
{
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

ProgramRun RunProgram(const QProcessEnvironment &environment, const QStringList &arguments)
{
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(ProgramPath(), arguments);
  ProgramRun run;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

} // namespace

// The program links no widget library; its windows come from a module beside it.
TEST(ProgramWindows, OpenFromTheModuleBesideTheProgram)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
  QTemporaryDir home;
  QProcessEnvironment environment = ProgramEnvironment(home.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(ProgramPath(), {});
  ASSERT_TRUE(process.waitForStarted());
  // A program that cannot load its windows ends at once; one that shows them runs on.
  const bool ended = process.waitForFinished(2000);
  EXPECT_FALSE(ended) << process.readAllStandardError().toStdString();
  process.kill();
  process.waitForFinished();
}

TEST_F(CheckEngineDovecotTest, HeadlessProgramAddsAnAccountAndChecksIt)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString()
                 << " (build the target vantrel)";
  Deliver("One");
  // Quotes, a backslash and letters beyond ASCII must come out escaped as JSON wants them.
  Deliver("Two \"quoted\" back\\slash =?utf-8?Q?Gr=C3=BC=C3=9Fe?=", 40);
  // Enough messages for the output to be made in several blocks, on two threads.
  constexpr int kExtra = 70;
  for (int n = 1; n <= kExtra; ++n)
    Deliver("Extra " + QByteArray::number(n), 2 + n);
  QTemporaryDir home;
  const QProcessEnvironment environment = ProgramEnvironment(home.path());
  QFile passwordFile(home.filePath(QStringLiteral("password")));
  ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
  passwordFile.write(password + "\n");
  passwordFile.close();

  const ProgramRun add = RunProgram(
      environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Script box"),
                    QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"), QString::number(server->Port()),
                    QStringLiteral("--user"), QString::fromLatin1(user),
                    QStringLiteral("--password-file"), passwordFile.fileName()});
  ASSERT_EQ(add.ExitCode, 0) << add.Err.toStdString();

  const ProgramRun check = RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--json")});
  ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString() << Log();
  const QList<QByteArray> lines = check.Out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2 + kExtra) << check.Out.toStdString();
  // Every line is whole and belongs to its message; the lines keep the list's order (as the
  // messages arrived).
  int lastNumber = 0;
  int extras = 0;
  for (const QByteArray &line : lines) {
    const QJsonObject entry = QJsonDocument::fromJson(line).object();
    ASSERT_FALSE(entry.isEmpty()) << line.toStdString();
    const int number = entry.value(QStringLiteral("msgnum")).toInt();
    EXPECT_EQ(number, lastNumber + 1);
    lastNumber = number;
    const QString subject = entry.value(QStringLiteral("subject")).toString();
    if (!subject.startsWith(QStringLiteral("Extra ")))
      continue;
    ++extras;
    const int lastBodyLine = qMin(subject.mid(6).toInt() + 2, 25); // 25 lines are read
    EXPECT_TRUE(entry.value(QStringLiteral("preview"))
                    .toString()
                    .endsWith(QStringLiteral("Body line %1").arg(lastBodyLine)))
        << line.toStdString();
  }
  EXPECT_EQ(extras, kExtra);
  const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
  EXPECT_EQ(first.value(QStringLiteral("mailbox")).toString(), QStringLiteral("Script box"));
  EXPECT_EQ(first.value(QStringLiteral("subject")).toString(), QStringLiteral("One"));
  EXPECT_EQ(first.value(QStringLiteral("msgnum")).toInt(), 1);
  EXPECT_EQ(first.value(QStringLiteral("kind")).toString(), QStringLiteral("undecided"));
  EXPECT_FALSE(first.value(QStringLiteral("mark")).toBool());
  EXPECT_EQ(first.value(QStringLiteral("address")).toString(),
            QStringLiteral("sender@example.org"));
  EXPECT_FALSE(first.value(QStringLiteral("uidl")).toString().isEmpty());
  EXPECT_GT(first.value(QStringLiteral("size")).toInt(), 0);
  EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("subject")).toString(),
            QStringLiteral("Two \"quoted\" back\\slash Gr\u00FC\u00DFe"))
      << lines[1].toStdString();
  EXPECT_TRUE(check.Err.contains("Script box: Ready")) << check.Err.toStdString();

  // A wrong password fails the run, and bad arguments are told apart from failures.
  QFile::remove(passwordFile.fileName());
  ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
  passwordFile.write("wrong\n");
  passwordFile.close();
  const ProgramRun addWrong = RunProgram(
      environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Wrong"),
                    QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"), QString::number(server->Port()),
                    QStringLiteral("--user"), QString::fromLatin1(user),
                    QStringLiteral("--password-file"), passwordFile.fileName()});
  ASSERT_EQ(addWrong.ExitCode, 0) << addWrong.Err.toStdString();
  EXPECT_EQ(RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--mailbox"),
                                     QStringLiteral("Wrong")})
                .ExitCode,
            1);
  EXPECT_EQ(RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--mailbox"),
                                     QStringLiteral("Nobody")})
                .ExitCode,
            2);

  // Tables that cannot be opened fail the run with a clear message, though the connection
  // is already being opened by then.
  const QString data = home.filePath(QStringLiteral(".local/share/Holmvane/Vantrel/Data"));
  ASSERT_TRUE(QDir(data).removeRecursively());
  QFile blocker(data);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const ProgramRun noTables =
      RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--mailbox"),
                               QStringLiteral("Script box")});
  EXPECT_EQ(noTables.ExitCode, 1);
  EXPECT_TRUE(noTables.Err.contains("cannot open the tables")) << noTables.Err.toStdString();
}
