#include "EngineFixture.h"
#include "support/DovecotServer.h"

#include "app/ProgramFolders.h"
#include "engine/TPop3Client.h"
#include "message/MessagePreview.h"
#include "platform/LogPage.h"
#include "rules/RuleFiles.h"
#include "rules/TRule.h"
#include "rules/TRulesList.h"
#include "store/TTables.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace
{

QByteArray Message(const QByteArray &subject, int bodyLines = 2)
{
  QByteArray text = "From: Sender <sender@example.org>\nTo: user@example.org\nSubject: " + subject +
                    "\nDate: Mon, 4 Dec 2023 10:00:00 +0000\n\n";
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
    // Every test gets a mailbox of its own; the users exist before the server reads its
    // users file, so no test depends on how soon the server notices a change to it.
    server = DovecotServer::StartForSuite(
        [](DovecotServer &dovecot) {
          for (int n = 1; n <= kUsers; ++n)
            dovecot.AddUser(UserName(n), UserName(n) + QStringLiteral("-pw"));
        },
        skipReason);
  }

  static void TearDownTestSuite() { server.reset(); }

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

  QString Account(const QString &name = QStringLiteral("Box"))
  {
    return AddAccount(name, QString::fromLatin1(user), QString::fromLatin1(password),
                      server->Port());
  }

  // The program's log and the server's, for a failure message.
  std::string Log() const
  {
    return (LogPage::instance()
                .lines()
                .mid(qMax(0, LogPage::instance().lines().size() - 40))
                .join(QLatin1Char('\n')) +
            QStringLiteral("\n--- server ---\n") + server->LogText().right(3000))
        .toStdString();
  }

  // How many seen records the tables hold for the account's message with this UIDL, read
  // through a connection of their own as another process would.
  int CountSeen(const QString &uidl, const QString &account = QStringLiteral("Box")) const
  {
    TTables tables(dataFolder.path() + QLatin1Char('/'));
    return tables.OpenTables() ? tables.CountSeen(account, uidl) : -1;
  }

  QString Uidl(const QString &subject) const { return Value(subject, TRole::UidlRole).toString(); }

  static inline std::unique_ptr<DovecotServer> server;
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
  EXPECT_EQ(Status(), QStringLiteral("Ready"));
  EXPECT_FALSE(Failed());
  EXPECT_EQ(engine->ConnectionCount(), 0);
  ASSERT_EQ(Progress().rowCount(), 1);
  EXPECT_EQ(ProgressText(TProgressModel::colMailbox), QStringLiteral("Box"));
  EXPECT_EQ(ProgressText(TProgressModel::colMessages), QStringLiteral("3"));
  for (const QString &subject : Shown()) {
    EXPECT_GT(Value(subject, TRole::SizeRole).toInt(), 0);
    EXPECT_EQ(Value(subject, TRole::MailboxRole).toString(), QStringLiteral("Box"));
    EXPECT_EQ(CountSeen(Uidl(subject)), 1) << subject.toStdString();
  }
  EXPECT_GT(engine->BytesReceived(), 0);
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
  engine->ShowAllMessages(0);
  ASSERT_TRUE(WaitIdle()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One", "Two", "Three", "Four", "Five"}));
}

TEST_F(CheckEngineDovecotTest, TimedCheckAddsOnlyUnseenMessagesAndReportsNewMail)
{
  Deliver("One");
  Deliver("Two");
  const QString account = Account();
  ASSERT_TRUE(Check()) << Log();
  Deliver("Three");

  QSignalSpy newMail(engine.get(), &TCheckEngine::NewMail);
  ASSERT_TRUE(TimedCheck()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One", "Two", "Three"}));
  // The timed check reuses the session and its progress row, which shows this check's count.
  ASSERT_EQ(Progress().rowCount(), 1);
  EXPECT_EQ(ProgressText(TProgressModel::colMessages), QStringLiteral("3"));
  ASSERT_TRUE(newMail.count() > 0 || newMail.wait(kWaitMs));
  const auto notices = engine->TakeNewMailNotices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].first, account);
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
  const QString goneUidl = Uidl(QStringLiteral("Two"));
  DeleteOnServer(server->Port(), user, password, {2});

  ASSERT_TRUE(TimedCheck()) << Log();
  EXPECT_EQ(Shown(), QStringList({"One", "Three"}));
  EXPECT_EQ(CountSeen(goneUidl), 0);
  EXPECT_EQ(CountSeen(Uidl(QStringLiteral("Three"))), 1);

  // What a check records is in the tables when the next start reads them.
  Deliver("Four");
  ASSERT_TRUE(TimedCheck()) << Log();
  const QString four = Uidl(QStringLiteral("Four"));
  NewEngine();
  EXPECT_EQ(CountSeen(four), 1);
  EXPECT_EQ(CountSeen(goneUidl), 0);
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
  Mark(QStringLiteral("Three"));
  Mark(QStringLiteral("Four"));
  EXPECT_TRUE(engine->EraseMarkedEnabled());
  // Another client takes message 1: the marked ones are now numbers 2 and 3.
  DeleteOnServer(server->Port(), user, password, {1});

  QSignalSpy erased(engine.get(), &TCheckEngine::MessagesErased);
  ASSERT_TRUE(Erase()) << Log();
  EXPECT_EQ(prompt.Asked.size(), 1);
  EXPECT_EQ(ServerUidls(server->Port(), user, password), QStringList({before[1]}));
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_EQ(engine->MarkedCount(), 0);
  EXPECT_FALSE(engine->EraseMarkedEnabled());
  ASSERT_EQ(erased.count(), 1);
  const auto erasedMessages = erased.at(0).at(1).value<QList<TErasedMessage>>();
  ASSERT_EQ(erasedMessages.size(), 2);
  EXPECT_EQ(erasedMessages[0].Subject, QStringLiteral("Three"));
  EXPECT_EQ(erasedMessages[1].UIDL, before[3]);
  TTables tables(dataFolder.path() + QLatin1Char('/'));
  ASSERT_TRUE(tables.OpenTables());
  const auto history = tables.ReadDeleted();
  ASSERT_EQ(history.size(), 2);
  EXPECT_EQ(history[0].MailBox, QStringLiteral("Box"));
}

TEST_F(CheckEngineDovecotTest, RuleMarksReachTheEraseLikeUserMarks)
{
  Deliver("Hello");
  Deliver("Cheap spam offer");
  Account();
  TRulesList rules;
  auto rule = std::make_unique<TRule>();
  rule->Name = QStringLiteral("Spam");
  rule->Enabled = 1;
  rule->Action = ActBadAndMark;
  TCondition *condition = rule->AddCondition();
  condition->CondType = CondSubject;
  condition->Substrings = QStringLiteral("spam");
  condition->bContains = 1;
  condition->bAnyone = 1;
  rules.Add(std::move(rule));
  SaveRulesList(rules, RulesFolder(dataFolder.path() + QLatin1Char('/')));
  NewEngine(); // the rule files are read at start

  ASSERT_TRUE(Check()) << Log();
  const QString spam = QStringLiteral("Cheap spam offer");
  ASSERT_GE(Row(spam), 0);
  EXPECT_EQ(Marked(), QStringList({spam}));
  EXPECT_EQ(Value(spam, TRole::KindRole).toInt(), int(kindBad));
  EXPECT_EQ(engine->MarkedCount(), 1);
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
  Mark(QStringLiteral("Two"));

  engine->EraseMarked();
  engine->Cancel();
  ASSERT_TRUE(WaitIdle()) << Log();
  EXPECT_EQ(Status(), QStringLiteral("Cancelled"));
  EXPECT_EQ(ServerUidls(server->Port(), user, password).size(), 2);
  EXPECT_EQ(Shown(), QStringList({"One", "Two"}));
  EXPECT_EQ(engine->MarkedCount(), 1);
  EXPECT_EQ(Marked(), QStringList({"Two"}));

  // Answering No changes nothing either; a second erase then does the work.
  prompt.Answer = false;
  ASSERT_TRUE(Erase());
  EXPECT_EQ(Status(), QStringLiteral("Cancelled"));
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
  const int row = Row(QStringLiteral("Long"));
  ASSERT_GE(row, 0);
  QSignalSpy updated(&Messages(), &QAbstractItemModel::dataChanged);

  QStringList firstLines;
  for (int use = 1; use <= 2; ++use) {
    engine->LoadNextLines(row);
    ASSERT_TRUE(updated.wait(kWaitMs)) << Log();
    ASSERT_TRUE(WaitIdle());
    const auto pane = engine->PreviewPaneText(row, decodeText);
    ASSERT_TRUE(pane.has_value());
    firstLines.append(pane->section(QLatin1Char('\n'), 0, 0).trimmed());
  }
  EXPECT_EQ(firstLines[0], QStringLiteral("*** Loaded 35 top lines of the message. ***"));
  EXPECT_EQ(firstLines[1], QStringLiteral("*** Message downloaded completely ***"));
  EXPECT_EQ(Status(), QStringLiteral("Ready"));
}

// A self-signed server certificate fails the session and is reported with its fingerprint;
// once the user trusts it for the mailbox it is kept in the settings and the mailbox checks.
TEST_F(CheckEngineDovecotTest, UntrustedCertificateIsOfferedAndTrustingItChecksAgain)
{
  Deliver("Over TLS");
  TMailbox values;
  values.Name = QStringLiteral("Secure");
  values.Host = QStringLiteral("127.0.0.1");
  values.User = QString::fromLatin1(user);
  values.Pass = QString::fromLatin1(password);
  values.ServerPort = server->TlsPort();
  values.UseSSL = true;
  values.AutoCheck = true;
  const QString name = engine->AddAccount(values);
  ASSERT_EQ(name, values.Name);
  QSignalSpy offered(engine.get(), &TCheckEngine::CertificateNotTrusted);
  ASSERT_TRUE(Check()) << Log();

  ASSERT_TRUE(Failed()) << Status().toStdString();
  const auto certificate = [this](TProgressModel::TRole role) {
    return Progress().index(0, TProgressModel::colMailbox).data(role).toString();
  };
  EXPECT_EQ(certificate(TProgressModel::CertificateFingerprintRole), server->Fingerprint());
  const QString reason = certificate(TProgressModel::CertificateReasonRole);
  EXPECT_FALSE(reason.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&offered] { return !offered.isEmpty(); }, kWaitMs));
  EXPECT_EQ(offered.count(), 1);
  EXPECT_EQ(offered.first(), QVariantList({name, reason, server->Fingerprint()}));
  EXPECT_TRUE(Shown().isEmpty());

  // Nothing is stored for a name or a fingerprint that is no account's or no SHA-256.
  const std::pair<QString, QString> refused[] = {
      {QStringLiteral("Nobody"), server->Fingerprint()},
      {name, server->Fingerprint().left(62)},
      {name, QStringLiteral("ZZ").repeated(32)},
  };
  for (const auto &[account, fingerprint] : refused) {
    QString error;
    EXPECT_FALSE(engine->StoreTrustedFingerprint(account, fingerprint, &error))
        << account.toStdString() << " " << fingerprint.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }

  // The fingerprint as people read it, with colons and in lower case, names the same one.
  engine->TrustCertificate(name, TPop3Client::ReadableFingerprint(server->Fingerprint()).toLower());
  ASSERT_TRUE(WaitIdle()) << Log();
  EXPECT_FALSE(Failed()) << Status().toStdString() << Log();
  EXPECT_TRUE(certificate(TProgressModel::CertificateFingerprintRole).isEmpty());
  EXPECT_EQ(Shown(), QStringList({"Over TLS"}));
  EXPECT_EQ(offered.count(), 1);

  // Kept in the account's settings: a new start checks the mailbox at once.
  EXPECT_EQ(Registry().readString(QStringLiteral("1/TrustedFingerprint")), server->Fingerprint());
  NewEngine();
  ASSERT_TRUE(Check()) << Log();
  EXPECT_FALSE(Failed()) << Status().toStdString();
  EXPECT_EQ(Shown(), QStringList({"Over TLS"}));
}
