#include "EngineFixture.h"
#include "platform/LogPage.h"
#include "support/FakePop3Server.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using Step = FakePop3Step;

QList<Step> LoginAndList(const QByteArray &password, const QByteArray &list, const QByteArray &uidl)
{
  return {FakePop3Server::Greeting("+OK ready\r\n"), FakePop3Server::Step("USER", "+OK\r\n"),
          FakePop3Server::Step("PASS " + password, "+OK\r\n"),
          FakePop3Server::Step("LIST", "+OK\r\n" + list + ".\r\n"),
          FakePop3Server::Step("UIDL", "+OK\r\n" + uidl + ".\r\n")};
}

QByteArray Head(const char *subject, const QByteArray &extraHeaders = {})
{
  return "+OK\r\nFrom: a@example.org\r\nSubject: " + QByteArray(subject) + "\r\n" + extraHeaders +
         "\r\nbody\r\n.\r\n";
}

class CheckEngineSettingsTest : public ::testing::Test, public EngineFixture
{
protected:
  void TearDown() override { FakePop3Server::DefaultCapabilities.clear(); }
};

// A save the engine makes for the user that cannot be written is told through the prompt.
TEST_F(CheckEngineSettingsTest, ASettingsSaveThatFailsIsShownAsANotice)
{
  const QString file = Registry().fileName();
  QFile::remove(file);
  ASSERT_TRUE(QDir().mkdir(file));
  Settings().DoNotShowRead = true;
  engine->SwitchOffShownMessages();
  ASSERT_TRUE(QDir().rmdir(file));
  ASSERT_EQ(prompt.Notices.size(), 1) << prompt.Notices.join('|').toStdString();
  EXPECT_TRUE(prompt.Notices.first().contains(QStringLiteral("cannot write the settings file")))
      << prompt.Notices.first().toStdString();
}

// The command runs at each check, so a password changed in the user's password manager is
// used at the next check; nothing of it is stored.
TEST_F(CheckEngineSettingsTest, APasswordCommandGivesThePasswordAtEachCheck)
{
  QTemporaryDir folder;
  const QString secret = folder.filePath(QStringLiteral("secret"));
  TMailbox values;
  values.Name = QStringLiteral("Commanded");
  values.Host = QStringLiteral("127.0.0.1");
  values.User = QStringLiteral("u");
  values.AutoCheck = true;
  values.PassCommand = QStringLiteral("cat '") + secret + QLatin1Char('\'');
  std::unique_ptr<FakePop3Server> server;
  for (const QByteArray &password : {QByteArray("first"), QByteArray("second")}) {
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(password + "\nnot the password\n");
    file.close();
    const quint16 port = server ? server->Port() : 0;
    server.reset();
    server = std::make_unique<FakePop3Server>(
        LoginAndList(password, "1 100\r\n", "1 uid-" + password + "\r\n") +
            QList<Step>{FakePop3Server::Step("TOP 1 ", Head("One")),
                        FakePop3Server::Step("QUIT", "+OK\r\n")},
        port);
    if (port == 0) {
      values.ServerPort = server->Port();
      QString error;
      ASSERT_FALSE(engine->AddAccount(values, &error).isEmpty()) << error.toStdString();
      EXPECT_FALSE(Registry().exists(QStringLiteral("1/Pass")));
    }
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server->Mismatches().isEmpty()) << server->Mismatches().join(' ').toStdString();
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("One")});
  }
}

// A server sending a header without end (here a few MiB of short lines) cannot make the
// check keep it whole: the message is cut with a log line, and the next one still arrives.
// Both ways replies arrive: one command at a time, and sent ahead (pipelining).
TEST_F(CheckEngineSettingsTest, AMessageBeyondTheBoundIsCutAndTheCheckGoesOn)
{
  QByteArray filler;
  for (int line = 0; filler.size() < 3 * 1024 * 1024; ++line)
    filler += "X-Filler-" + QByteArray::number(line) + ": some words to fill the header\r\n";
  for (const bool pipelining : {false, true}) {
    SCOPED_TRACE(pipelining ? "pipelining" : "one command at a time");
    FakePop3Server::DefaultCapabilities =
        pipelining ? QList<QByteArray>{"PIPELINING"} : QList<QByteArray>{};
    LogPage::instance().clear();
    const QByteArray uid = pipelining ? "p" : "s";
    FakePop3Server server(
        LoginAndList("p", "1 3200000\r\n2 100\r\n", "1 " + uid + "1\r\n2 " + uid + "2\r\n") +
        QList<Step>{FakePop3Server::Step("TOP 1 ", Head("Huge", filler)),
                    FakePop3Server::Step("TOP 2 ", Head("Small")),
                    FakePop3Server::Step("QUIT", "+OK\r\n")});
    {
      Registry stored;
      stored.remove(QString());
      stored.sync();
    }
    NewEngine();
    AddAccount(QStringLiteral("Box"), QStringLiteral("u"), QStringLiteral("p"), server.Port());
    ASSERT_TRUE(Check());
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().join(' ').toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Ready"));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Huge"), QStringLiteral("Small")}));
    const QStringList cut = LogPage::instance().lines().filter(QStringLiteral("is dropped"));
    EXPECT_EQ(cut.size(), 1) << LogPage::instance().lines().join('\n').right(2000).toStdString();
  }
}

} // namespace
