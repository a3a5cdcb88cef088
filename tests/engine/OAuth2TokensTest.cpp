/*
 * Drives the token store against a small HTTP endpoint on the loopback interface and checks both
 * what the caller is told and which requests went out. A test scripts the endpoint's replies, asks
 * through the fixture, and waits while the event loop carries the exchange. The store reads the
 * time from the fixture's `now`, so expiry is tested by moving that value and not by sleeping. The
 * number of recorded requests shows whether an answer came from a kept token or from a new
 * renewal.
 */
#include "app/TMailbox.h"
#include "engine/TOAuth2Tokens.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
constexpr int kWaitMs = 20000;

// A token endpoint that answers each request with the next scripted status and body, and
// keeps the request bodies.
class FakeTokenEndpoint : public QObject
{
public:
  struct Reply {
    int Status;
    QByteArray Body;
  };
  QList<Reply> Replies;
  QList<QByteArray> Requests;

  FakeTokenEndpoint()
  {
    // Port 0 lets the system pick a free port, which Url() then reads back. A fixed port could
    // already be taken by another test process.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection())
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    });
  }
  QString Url() const
  {
    return QStringLiteral("http://127.0.0.1:%1/token").arg(m_server.serverPort());
  }

private:
  // Runs for each piece that arrives, because TCP may split a request anywhere. It returns without
  // answering until the blank line after the headers and the full announced body are in the
  // socket's buffer.
  void Read(QTcpSocket *socket)
  {
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
      return;
    // Header names may come in any case, so the search runs on a lowered copy. Lowering keeps the
    // positions, so the index also fits the original buffer; 15 is the length of
    // "content-length:".
    const qsizetype lengthAt = buffer.toLower().indexOf("content-length:");
    const qsizetype length =
        lengthAt < 0 ? 0
                     : buffer.mid(lengthAt + 15, buffer.indexOf('\r', lengthAt) - lengthAt - 15)
                           .trimmed()
                           .toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
      return;
    Requests.append(buffer.mid(headerEnd + 4, length));
    buffer.clear();
    // The request has just been appended, so the first one has size 1 and takes reply 0. A request
    // beyond the script gets a 500, which makes a surplus renewal visible as a failure.
    const Reply reply = Replies.value(Requests.size() - 1, {500, "{}"});
    socket->write("HTTP/1.1 " + QByteArray::number(reply.Status) +
                  " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(reply.Body.size()) + "\r\n\r\n" + reply.Body);
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  QHash<QTcpSocket *, QByteArray> m_buffers;
};

class OAuth2TokensTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    account.Name = QStringLiteral("Work");
    account.GUID = TMailbox::NewGUID();
    account.OAuth2Provider = QStringLiteral("custom");
    account.OAuth2AuthorizationUrl = QStringLiteral("http://127.0.0.1/authorize");
    account.OAuth2TokenUrl = endpoint.Url();
    account.OAuth2ClientId = QStringLiteral("client");
    account.RefreshToken = QStringLiteral("refresh+1");
    // The clock reads the member at each call, so a test that changes `now` later is seen by the
    // store.
    tokens.Now = [this] { return now; };
  }

  // Asks for the account's token and waits for the answer.
  TAccessTokenAnswer Ask(bool renew = false)
  {
    std::optional<TAccessTokenAnswer> answer;
    tokens.AccessToken(account, renew, [&](const TAccessTokenAnswer &a) { answer = a; });
    // The answer must come from the event loop even when the token is already at hand, so callers
    // see one order of events in both cases.
    EXPECT_FALSE(answer) << "answered within the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs));
    return answer.value_or(TAccessTokenAnswer{});
  }

  FakeTokenEndpoint endpoint;
  TOAuth2Tokens tokens;
  TMailbox account;
  QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(OAuth2TokensTest, ATokenIsKeptUntilShortlyBeforeItExpiresOrIsRefused)
{
  // The second reply gives its lifetime as a string; the third step below shows that it counts
  // like a number, since a2 is still kept.
  endpoint.Replies = {{200, R"({"access_token":"a1","expires_in":3600})"},
                      {200, R"({"access_token":"a2","expires_in":"3600"})"},
                      {200, R"({"access_token":"a3","expires_in":3600})"}};
  EXPECT_EQ(Ask().Token, QStringLiteral("a1"));
  ASSERT_EQ(endpoint.Requests.size(), 1);
  // A form body: the "+" of the refresh token must not turn into a blank.
  EXPECT_TRUE(endpoint.Requests[0].contains("grant_type=refresh_token"));
  EXPECT_TRUE(endpoint.Requests[0].contains("refresh_token=refresh%2B1"));
  EXPECT_TRUE(endpoint.Requests[0].contains("client_id=client"));

  // The seconds add up from step to step. The first step stops one second short of the renewal
  // margin, so a1 is still good; one more second leaves exactly the margin, and that already costs
  // a second request.
  struct Step {
    int secondsLater;
    bool renew;
    const char *token;
    int requests;
  } const steps[] = {
      {3600 - TOAuth2Tokens::kRenewMarginSeconds - 1, false, "a1", 1}, // still in time
      {1, false, "a2", 2},                                             // within the margin
      {0, false, "a2", 2},
      {0, true, "a3", 3}, // refused by the server
  };
  for (const Step &step : steps) {
    now = now.addSecs(step.secondsLater);
    EXPECT_EQ(Ask(step.renew).Token, QString::fromLatin1(step.token));
    EXPECT_EQ(endpoint.Requests.size(), step.requests);
  }
}

TEST_F(OAuth2TokensTest, RefusalsOfTheGrantNeedASignInOtherFailuresMayPass)
{
  struct Case {
    FakeTokenEndpoint::Reply reply;
    bool signInNeeded;
    const char *text;
  } const cases[] = {
      {{400, R"({"error":"invalid_grant","error_description":"revoked"})"}, true, "sign in again"},
      {{401, R"({"error":"invalid_client"})"}, true, "invalid_client"},
      {{503, "busy"}, false, "503"},
      {{200, R"({"token_type":"Bearer"})"}, false, "Could not renew"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    endpoint.Replies = {c.reply};
    // This also rewinds the script, because the reply index comes from the number of recorded
    // requests.
    endpoint.Requests.clear();
    tokens.Forget(account.GUID);
    const TAccessTokenAnswer answer = Ask();
    EXPECT_FALSE(answer.Ok());
    EXPECT_EQ(answer.SignInNeeded, c.signInNeeded);
    EXPECT_TRUE(answer.Error.contains(QLatin1String(c.text))) << answer.Error.toStdString();
  }
  // Not signed in at all: nothing to ask the provider.
  account.RefreshToken.clear();
  endpoint.Requests.clear();
  tokens.Forget(account.GUID);
  EXPECT_TRUE(Ask().SignInNeeded);
  EXPECT_TRUE(endpoint.Requests.isEmpty());
}

TEST_F(OAuth2TokensTest, ARenewalServesEveryWaiterAndReportsAReplacedRefreshToken)
{
  endpoint.Replies = {
      {200, R"({"access_token":"a1","expires_in":3600,"refresh_token":"refresh-2"})"}};
  QSignalSpy replaced(&tokens, &TOAuth2Tokens::RefreshTokenChanged);
  QStringList answers;
  // All three asks are made before the event loop runs, so they wait for the same renewal. Only
  // one reply is scripted, and a second request would be answered with a 500.
  for (int i = 0; i < 3; ++i)
    tokens.AccessToken(account, false,
                       [&](const TAccessTokenAnswer &answer) { answers.append(answer.Token); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, kWaitMs));
  EXPECT_EQ(answers, QStringList(3, QStringLiteral("a1")));
  EXPECT_EQ(endpoint.Requests.size(), 1);
  ASSERT_EQ(replaced.size(), 1);
  EXPECT_EQ(replaced[0][0].toString(), account.GUID);
  EXPECT_EQ(replaced[0][1].toString(), QStringLiteral("refresh-2"));
}
} // namespace
