/*
 * Checks how a session signs in with OAuth2 access tokens, using a scripted POP3 server that holds
 * the expected commands and its answers. A test fills the list of token answers, builds the script
 * from a greeting, the login steps and the common ending, and calls RunCheck, which replaces the
 * session's token source and waits for the close. The test then compares the server's mismatches,
 * the session's state and the recorded token requests. The last test searches both logs for the
 * token in plain and encoded form.
 */
#include "RecordingSessionHost.h"
#include "support/FakePop3Server.h"

#include "app/DebugLog.h"
#include "app/TMailbox.h"
#include "engine/TCommandManager.h"
#include "engine/TPOP3Thread.h"
#include "platform/LogPage.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace
{
using Server = FakePop3Server;
using Steps = QList<FakePop3Step>;
constexpr int kWaitMs = 20000;

// The responses separate their fields with the control byte 0x01, so they are compared in Base64,
// the form in which they are sent.
TEST(OAuth2Sasl, FirstResponsesMatchThePublishedExamples)
{
  // The examples of the providers' XOAUTH2 description and of the OAUTHBEARER definition.
  EXPECT_EQ(
      TPop3Client::XOAuth2Response(QStringLiteral("someuser@example.com"),
                                   QStringLiteral("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"))
          .toBase64(),
      QByteArray("dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNS"
                 "bGNrQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ=="));
  EXPECT_EQ(
      TPop3Client::OAuthBearerResponse(QStringLiteral("user@example.com"),
                                       QStringLiteral("vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg=="),
                                       QStringLiteral("server.example.com"), QStringLiteral("143"))
          .toBase64(),
      QByteArray("bixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1wbGUuY29tAXBvcnQ9MTQzAWF1dGg9"
                 "QmVhcmVyIHZGOWRmdDRxbVRjMk52YjNSbGNrQmhiSFJoZG1semRHRXVZMjl0Q2c9PQEB"));
  // The identity is a GS2 name: a comma or an equals sign in it would end or break the field.
  EXPECT_TRUE(TPop3Client::OAuthBearerResponse(QStringLiteral("a,b=c"), QStringLiteral("t"),
                                               QStringLiteral("h"), QStringLiteral("1"))
                  .startsWith("n,a=a=2Cb=3Dc,\x01"));
}

// A session of an account that signs in with OAuth2, against a scripted server, with the
// access tokens handed out from a list (the renewals the session asked for are recorded).
class OAuth2LoginTest : public ::testing::Test
{
protected:
  // The Log page is one object for the whole process; clearing it keeps lines of earlier sessions
  // out of the searches made here.
  void SetUp() override
  {
    LogPage::instance().clear();
    mailbox.Name = QStringLiteral("Signed");
    mailbox.Host = QStringLiteral("127.0.0.1");
    mailbox.User = QStringLiteral("alice@example.org");
    mailbox.GUID = TMailbox::NewGUID();
    mailbox.OAuth2Provider = QStringLiteral("custom");
    mailbox.OAuth2ClientId = QStringLiteral("client");
  }

  // Needs host.Closed at 0, or the wait is over before the session has done anything. The tests
  // that loop over cases therefore reset it, along with renewals, before each call.
  std::unique_ptr<TPOP3Thread> RunCheck(Server &server)
  {
    mailbox.ServerPort = server.Port();
    auto session = std::make_unique<TPOP3Thread>(mailbox, commands, host);
    // Stands in for the real token source and must be set before Start. It notes the request first
    // and then uses its position: the first request gets answers[0], a second one answers[1]. Past
    // the end of the list, value() hands out a default answer instead of failing.
    session->AccessTokens = [this](const TMailbox &, bool renew, TOAuth2Tokens::TDone done) {
      renewals.append(renew);
      done(answers.value(renewals.size() - 1));
    };
    session->Start(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.Closed >= 1; }, kWaitMs));
    return session;
  }

  // Gives the response in the encoded form that appears on the wire, ready to be placed in a
  // script step.
  static QByteArray XOAuth2(const char *token)
  {
    return TPop3Client::XOAuth2Response(QStringLiteral("alice@example.org"),
                                        QString::fromLatin1(token))
        .toBase64();
  }

  // The steps of a session once it is logged in: the lists of sizes and of UIDLs are both empty,
  // so no message is fetched and QUIT follows.
  static Steps AfterLogin()
  {
    return {Server::Step("LIST", "+OK\r\n.\r\n"), Server::Step("UIDL", "+OK\r\n.\r\n"),
            Server::Step("QUIT", "+OK\r\n")};
  }

  TMailbox mailbox;
  TCommandManager commands;
  RecordingSessionHost host;
  QList<TAccessTokenAnswer> answers;
  QList<bool> renewals;
};

// The capabilities and the provider decide the form. XOAUTH2 is preferred when both mechanisms are
// offered; for microsoft the bare command goes first and the response follows the server's prompt;
// OAUTHBEARER is used when it is the only one of the two.
TEST_F(OAuth2LoginTest, TheMechanismAndFormFollowTheServerAndProvider)
{
  struct Case {
    const char *what;
    QList<QByteArray> capabilities;
    QString provider;
    Steps login;
  } const cases[] = {
      {"XOAUTH2 with its initial response",
       {"SASL PLAIN XOAUTH2 OAUTHBEARER"},
       QStringLiteral("custom"),
       {Server::Step("AUTH XOAUTH2 " + XOAuth2("token-1"), "+OK\r\n")}},
      {"the two-step form",
       {"SASL XOAUTH2"},
       QStringLiteral("microsoft"),
       {Server::Step("AUTH XOAUTH2", "+ \r\n"), Server::Step(XOAuth2("token-1"), "+OK\r\n")}},
      {"OAUTHBEARER where XOAUTH2 is not offered",
       {"SASL PLAIN OAUTHBEARER"},
       QStringLiteral("custom"),
       {Server::Step("AUTH OAUTHBEARER ", "+OK\r\n")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    mailbox.OAuth2Provider = c.provider;
    answers = {{QStringLiteral("token-1"), {}, false}};
    renewals.clear();
    host.Closed = 0;
    Steps steps = {Server::Greeting("+OK ready\r\n")};
    steps += c.login;
    steps += AfterLogin();
    Server server(steps);
    server.Capabilities = c.capabilities;
    auto session = RunCheck(server);
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().value(0).toStdString();
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
    // One request, and not for a renewal: the token was accepted the first time.
    EXPECT_EQ(renewals, QList<bool>{false});
    // Selects the third case alone, since in the first one XOAUTH2 stands between the two words.
    // Its step holds just the start of the command, because the response contains the port, which
    // is not known until the server exists; the full command is compared here.
    if (c.capabilities.first().contains("PLAIN OAUTHBEARER")) {
      const QByteArray port = QByteArray::number(server.Port());
      const QByteArray expected =
          TPop3Client::OAuthBearerResponse(QStringLiteral("alice@example.org"),
                                           QStringLiteral("token-1"), QStringLiteral("127.0.0.1"),
                                           QString::fromLatin1(port))
              .toBase64();
      EXPECT_EQ(server.Received().value(0), "AUTH OAUTHBEARER " + expected);
    }
  }
}

// A refusal leads to one request for a renewed token and one more try. A second refusal ends the
// session, and a token source without a token ends it before any login command is sent.
TEST_F(OAuth2LoginTest, ARefusedTokenIsRenewedOnceAndARevokedGrantNeedsASignIn)
{
  struct Case {
    const char *what;
    QList<TAccessTokenAnswer> answers;
    Steps login; // after the greeting
    bool loggedIn;
    QList<bool> renewals;
    bool signInNeeded;
  } const cases[] = {
      {"renewed after a refusal",
       {{QStringLiteral("old"), {}, false}, {QStringLiteral("new"), {}, false}},
       {Server::Step("AUTH XOAUTH2 " + XOAuth2("old"), "-ERR [AUTH] expired\r\n"),
        Server::Step("AUTH XOAUTH2 " + XOAuth2("new"), "+OK\r\n")},
       true,
       {false, true},
       false},
      {"refused twice: the server's words, no third try",
       {{QStringLiteral("old"), {}, false}, {QStringLiteral("new"), {}, false}},
       {Server::Step("AUTH XOAUTH2 " + XOAuth2("old"), "-ERR [AUTH] no\r\n"),
        Server::Step("AUTH XOAUTH2 " + XOAuth2("new"), "-ERR [AUTH] still no\r\n")},
       false,
       {false, true},
       false},
      {"no token to be had: nothing is sent",
       {{{}, QStringLiteral("revoked: sign in again"), true}},
       {},
       false,
       {false},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    answers = c.answers;
    renewals.clear();
    host.Closed = 0;
    Steps steps = {Server::Greeting("+OK ready\r\n")};
    steps += c.login;
    // A session that was not let in never gets to the lists, so these steps would be left over in
    // the script.
    if (c.loggedIn)
      steps += AfterLogin();
    Server server(steps);
    server.Capabilities = {"SASL XOAUTH2"};
    auto session = RunCheck(server);
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().value(0).toStdString();
    // The first request is false and the one after a refusal true. Two entries after two refusals
    // show that no third token was asked for.
    EXPECT_EQ(renewals, c.renewals);
    EXPECT_EQ(session->State(),
              c.loggedIn ? TPOP3Thread::TState::Idle : TPOP3Thread::TState::Failed);
    // Two refusals by the server do not call for a new sign-in; that comes from the token source,
    // through the last field of its answer.
    EXPECT_EQ(session->SignInNeeded(), c.signInNeeded);
    if (c.signInNeeded) {
      EXPECT_EQ(session->Failure().Text, QStringLiteral("revoked: sign in again"));
    }
  }
}

TEST_F(OAuth2LoginTest, AServerWithoutATokenMechanismGetsNoPassword)
{
  // A password is set on purpose: the server offers ways to use it, so a session that fell back to
  // it would be caught by the loop below.
  mailbox.Pass = QStringLiteral("never-sent");
  answers = {{QStringLiteral("token-1"), {}, false}};
  Server server({Server::Greeting("+OK ready\r\n")});
  server.Capabilities = {"SASL PLAIN LOGIN", "USER"};
  auto session = RunCheck(server);
  EXPECT_EQ(session->State(), TPOP3Thread::TState::Failed);
  EXPECT_TRUE(session->Failure().Text.contains(QStringLiteral("XOAUTH2")));
  // Any login command among those received, be it USER, PASS or AUTH, would fail here.
  for (const QByteArray &command : server.Received())
    EXPECT_TRUE(command == "CAPA" || command == "QUIT") << command.toStdString();
  // The session gives up on the server's capabilities alone, before it asks for a token.
  EXPECT_TRUE(renewals.isEmpty());
}

// The token is a password while it lives: neither it nor its encoding reaches the Log page or
// the debug log, in either form of the login or when the server refuses it.
TEST_F(OAuth2LoginTest, TokensNeverReachALog)
{
  SetDebugLogEnabled(true);
  QFile debugLog(DebugLogFile());
  // The debug log may hold text from before, so its current size is noted and the search covers
  // only what is added from here on. A file that does not exist yet counts from 0.
  const qint64 debugStart = debugLog.exists() ? debugLog.size() : 0;
  // The server sends its reason as Base64 in a continuation line. The client has to decode it for
  // the log and answer with AQ==, a single 0x01 byte, before the server gives its final -ERR.
  const QByteArray refusal = QByteArray(R"({"status":"401"})").toBase64();
  const struct {
    QString provider;
    QByteArray capabilities;
    Steps login;
  } cases[] = {
      // Refused with the server's reason, acknowledged, then tried once more.
      {QStringLiteral("custom"),
       "SASL OAUTHBEARER",
       {Server::Step("AUTH OAUTHBEARER ", "+ " + refusal + "\r\n"),
        Server::Step("AQ==", "-ERR [AUTH] refused\r\n"),
        Server::Step("AUTH OAUTHBEARER ", "+OK\r\n")}},
      {QStringLiteral("microsoft"),
       "SASL XOAUTH2",
       {Server::Step("AUTH XOAUTH2", "+ \r\n"), Server::Step(XOAuth2("secret-token"), "+OK\r\n")}},
  };
  for (const auto &c : cases) {
    mailbox.OAuth2Provider = c.provider;
    // The same token twice: the refused case asks a second time, while the other uses just the
    // first answer.
    answers = {{QStringLiteral("secret-token"), {}, false},
               {QStringLiteral("secret-token"), {}, false}};
    renewals.clear();
    host.Closed = 0;
    Steps steps = {Server::Greeting("+OK ready\r\n")};
    steps += c.login;
    steps += AfterLogin();
    Server server(steps);
    server.Capabilities = {c.capabilities};
    auto session = RunCheck(server);
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().value(0).toStdString();
    EXPECT_EQ(session->State(), TPOP3Thread::TState::Idle);
  }
  const QStringList lines = LogPage::instance().lines();
  // The masked line must be there: it proves that the login was logged, without which the missing
  // secrets below would mean nothing.
  EXPECT_TRUE(lines.contains(QStringLiteral("Signed: > AUTH OAUTHBEARER *****")))
      << lines.join(QLatin1Char('\n')).toStdString();
  // The reason appears decoded, so hiding the token does not hide why the server refused it.
  EXPECT_TRUE(lines.contains(
      QStringLiteral("Signed: - the server refused the token: {\"status\":\"401\"}")));
  QByteArray debugText;
  if (debugLog.open(QIODevice::ReadOnly)) {
    debugLog.seek(debugStart);
    debugText = debugLog.readAll();
  }
  SetDebugLogEnabled(false);
  const QByteArray bearer = TPop3Client::OAuthBearerResponse(
                                QStringLiteral("alice@example.org"), QStringLiteral("secret-token"),
                                QStringLiteral("127.0.0.1"), QString::number(mailbox.ServerPort))
                                .toBase64();
  // The encoded forms are searched as well, because Base64 is easily turned back into the token.
  for (const QByteArray &secret : {QByteArray("secret-token"), XOAuth2("secret-token"), bearer}) {
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).toUtf8().contains(secret));
    EXPECT_FALSE(debugText.contains(secret));
  }
}
} // namespace
