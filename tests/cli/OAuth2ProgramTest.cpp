/*
 * Takes one mailbox through the life of its tokens: sign-in, a first check, a renewal after expiry
 * and a failed check after revocation. The suite starts two servers once and shares them through
 * static members. Dovecot is given the authorization server's address, so it starts second and
 * stops first. Each run of the program gets the same home folder, which is how the account and its
 * tokens pass from one run to the next.
 */
#include "ProgramRunner.h"
#include "support/DovecotServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// The program signing in with OAuth2 as its users would from a terminal, against the test
// authorization server and a Dovecot that checks the tokens with it. The test plays the
// user's browser: it opens the printed address, which signs in at once and redirects to
// the program's loopback port.
class OAuth2ProgramTest : public ::testing::Test
{
protected:
  // Short enough to wait out in the test. It sets both the server's --lifetime and the length of
  // the sleep, so the two stay in step.
  static constexpr int kTokenLifetimeSeconds = 3;

  static void SetUpTestSuite()
  {
    authServer = std::make_unique<QProcess>();
    authServer->start(QStringLiteral("python3"),
                      {QStringLiteral(VANTREL_SOURCE_DIR "/tests/support/oauth2_test_server.py"),
                       QStringLiteral("--client-id"), QString::fromLatin1(clientId),
                       QStringLiteral("--user"), QString::fromLatin1(user),
                       QStringLiteral("--lifetime"), QString::number(kTokenLifetimeSeconds)});
    // The server's first output line is its port number, so output also means that it has started.
    if (!authServer->waitForReadyRead(10000)) {
      skipReason = QStringLiteral("the test authorization server did not start: ") +
                   QString::fromUtf8(authServer->readAllStandardError());
      // Leaves server null; SetUp skips on the reason before a test can use it.
      return;
    }
    authBase =
        QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(authServer->readLine().trimmed());
    server = DovecotServer::StartForSuite(
        [](DovecotServer &dovecot) {
          dovecot.AcceptOAuth2(authBase);
          // The program is never given this password, so its checks can succeed only with a token.
          dovecot.AddUser(QString::fromLatin1(user), QStringLiteral("unused-password"));
          dovecot.AddMessage(QString::fromLatin1(user),
                             "From: a@example.org\nSubject: Signed in\n\nHello\n");
        },
        skipReason);
  }

  static void TearDownTestSuite()
  {
    server.reset();
    if (authServer) {
      // kill() only asks for the end; waiting makes sure the process is gone before its object is
      // destroyed.
      authServer->kill();
      authServer->waitForFinished();
    }
    authServer.reset();
  }

  void SetUp() override
  {
    if (!skipReason.isEmpty())
      GTEST_SKIP() << skipReason.toStdString();
    if (!QFile::exists(ProgramRunner::ProgramPath()))
      GTEST_SKIP() << "the program is not built (target vantrel)";
  }

  // Follows the address as a browser would, through the sign-in to the loopback redirect.
  static QByteArray OpenInBrowser(const QUrl &url)
  {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // The redirect leads to another port, which a same-origin policy would refuse. This one
    // follows http to http and stops only at a step from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait if the redirect is never answered; the caller then gets whatever has arrived.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion is only queued here, so the reply can still be read in the return statement.
    reply->deleteLater();
    return reply->readAll();
  }

  // Returns after the reply has finished, so the server has dealt with the request before the next
  // check starts.
  static void Post(const QString &path, const QByteArray &form)
  {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(authBase + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.post(request, form);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
  }

  static inline std::unique_ptr<QProcess> authServer;
  static inline std::unique_ptr<DovecotServer> server;
  static inline QString authBase;
  static inline QString skipReason;
  static inline const QByteArray user = "oauth-user";
  static inline const QByteArray clientId = "vantrel-test-client";
};

TEST_F(OAuth2ProgramTest, SignsInChecksRenewsAndStopsCleanlyWhenRevoked)
{
  QTemporaryDir home;
  const QProcessEnvironment environment = ProgramRunner::Environment(home.path());
  QProcess add;
  // Started without waiting for its end: the program has to keep running while the test opens the
  // address it prints.
  ProgramRunner::Start(
      add, environment,
      {QStringLiteral("--add-mailbox"), QStringLiteral("Signed box"), QStringLiteral("--host"),
       QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(server->Port()),
       QStringLiteral("--user"), QString::fromLatin1(user), QStringLiteral("--oauth2"),
       QStringLiteral("custom"), QStringLiteral("--client-id"), QString::fromLatin1(clientId),
       QStringLiteral("--authorization-url"), authBase + QStringLiteral("/authorize"),
       QStringLiteral("--token-url"), authBase + QStringLiteral("/token"),
       QStringLiteral("--scope"), QStringLiteral("pop3")});
  QUrl address;
  // Each pass waits up to 20 seconds for output, then takes complete lines only; half a line stays
  // buffered until the rest arrives. If the program exits or falls silent, the loop ends with no
  // address and the assertion below reports its errors.
  while (address.isEmpty() && add.waitForReadyRead(20000))
    while (add.canReadLine()) {
      const QByteArray line = add.readLine().trimmed();
      if (line.startsWith("http"))
        address = QUrl(QString::fromLatin1(line));
    }
  ASSERT_FALSE(address.isEmpty()) << add.readAllStandardError().toStdString();
  EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
  // The sign-in must use PKCE with the hashed challenge, not the plain one.
  EXPECT_TRUE(address.query().contains(QStringLiteral("code_challenge_method=S256")));
  OpenInBrowser(address);
  const ProgramRunner::RunResult added = ProgramRunner::Finish(add, 30000);
  ASSERT_EQ(added.ExitCode, 0) << added.Err.toStdString();
  EXPECT_TRUE(added.Out.contains("Signed box")) << added.Out.toStdString();

  const QString settingsFile = ProgramRunner::SettingsFile(home.path());
  const auto checkOnce = [&] {
    return ProgramRunner::RunProgram(environment,
                                     {QStringLiteral("--check"), QStringLiteral("--json")});
  };
  const ProgramRunner::RunResult first = checkOnce();
  ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString()
                               << server->LogText().right(2000).toStdString();
  // This is the subject of the message that the suite set-up delivered.
  EXPECT_TRUE(first.Out.contains("Signed in")) << first.Out.toStdString();

  // Every grant replaces the refresh token: a check after the access token expired works
  // only when the one issued last time was stored.
  QThread::sleep(kTokenLifetimeSeconds + 1);
  // The sleep lasted 3 + 1 = 4 seconds, longer than any access token issued before it, so this run
  // has to fetch a new one.
  const ProgramRunner::RunResult renewed = checkOnce();
  ASSERT_EQ(renewed.ExitCode, 0) << renewed.Err.toStdString();
  EXPECT_TRUE(renewed.Out.contains("Signed in"));

  // Revoked: the check fails with a text that says what to do, and nothing is lost.
  Post(QStringLiteral("/revoke-user"), "user=" + user);
  const ProgramRunner::RunResult revoked = checkOnce();
  EXPECT_EQ(revoked.ExitCode, 1);
  EXPECT_TRUE(revoked.Err.contains("sign in again")) << revoked.Err.toStdString();
  QSettings settings(settingsFile, QSettings::IniFormat);
  // The failed check must leave the account in the settings, with its name and provider, so that
  // the user can sign in again.
  EXPECT_EQ(settings.value(QStringLiteral("Mailboxes")).toInt(), 1);
  EXPECT_EQ(settings.value(QStringLiteral("1/Name")).toString(), QStringLiteral("Signed box"));
  EXPECT_EQ(settings.value(QStringLiteral("1/OAuth2Provider")).toString(),
            QStringLiteral("custom"));
  const QDir mail(server->Folder() + QStringLiteral("/mail/") + QString::fromLatin1(user) +
                  QStringLiteral("/Maildir/cur"));
  // The one delivered message is still there: none of the three checks removed it from the server.
  EXPECT_EQ(mail.entryList(QDir::Files).size(), 1);
}
