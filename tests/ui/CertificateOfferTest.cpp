#include "engine/core/EngineFixture.h"
#include "support/DovecotServer.h"

#include "engine/TPop3Client.h"
#include "ui/TCertificateOffer.h"

#include <QAction>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

// The window's offer to trust a server certificate, with the progress list as the window
// shows it and a prompt that answers as a user would, against a server whose certificate
// is self-signed.
class CertificateOfferTest : public ::testing::Test, public EngineFixture
{
protected:
  static void SetUpTestSuite()
  {
    server = DovecotServer::StartForSuite(
        [](DovecotServer &dovecot) {
          dovecot.AddUser(QStringLiteral("offered"), QStringLiteral("offered-pw"));
          dovecot.AddMessage(QStringLiteral("offered"),
                             "From: a@example.org\nSubject: Secret\n"
                             "Date: Mon, 4 Dec 2023 10:00:00 +0000\n\nBody\n");
        },
        skipReason);
  }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override
  {
    if (!skipReason.isEmpty())
      GTEST_SKIP() << skipReason.toStdString();
  }

  static inline std::unique_ptr<DovecotServer> server;
  static inline QString skipReason;
};

TEST_F(CertificateOfferTest, AsksWhenTheSessionFailsAndFromItsRow)
{
  TMailbox values;
  values.Name = QStringLiteral("Secure box");
  values.Host = QStringLiteral("127.0.0.1");
  values.User = QStringLiteral("offered");
  values.Pass = QStringLiteral("offered-pw");
  values.ServerPort = server->TlsPort();
  values.UseSSL = true;
  values.AutoCheck = true;
  ASSERT_EQ(engine->AddAccount(values), values.Name);
  QTreeView view;
  view.setModel(&Progress());
  TScriptedPrompt user;
  user.Answer = false;
  TCertificateOffer offer(*engine, view, user);
  QSignalSpy failures(engine.get(), &TCheckEngine::CertificateNotTrusted);

  // The failure itself asks, naming the mailbox, the reason and the fingerprint.
  ASSERT_TRUE(Check());
  ASSERT_TRUE(QTest::qWaitFor([&user] { return !user.Asked.isEmpty(); }, kWaitMs));
  const QString question = user.Asked.first();
  EXPECT_TRUE(question.contains(QStringLiteral("mailbox Secure box?"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("self-signed"))) << question.toStdString();
  EXPECT_TRUE(question.contains(TPop3Client::ReadableFingerprint(server->Fingerprint())))
      << question.toStdString();
  EXPECT_TRUE(Failed());

  // Declined, the same certificate is not offered again by the next failure on its own...
  ASSERT_TRUE(Check());
  ASSERT_TRUE(QTest::qWaitFor([&failures] { return failures.count() == 2; }, kWaitMs));
  QTest::qWait(50); // the offer hears of it from the event loop
  EXPECT_EQ(user.Asked.size(), 1);

  // ... but the row offers it: from its context menu, and by a double click, where Yes
  // trusts it and checks the mailbox again.
  const QModelIndex row = Progress().index(0, TProgressModel::colStatus);
  view.setCurrentIndex(row);
  ASSERT_FALSE(view.actions().isEmpty());
  QAction *trust = view.actions().constLast();
  EXPECT_TRUE(trust->isEnabled());
  user.Answer = true;
  Q_EMIT view.doubleClicked(row);
  EXPECT_EQ(user.Asked.size(), 2);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(Failed()) << Status().toStdString();
  EXPECT_EQ(Shown(), QStringList({"Secret"}));
  EXPECT_EQ(Registry().readString(QStringLiteral("1/TrustedFingerprint")), server->Fingerprint());

  // A session that did not fail for its certificate has nothing to offer.
  EXPECT_FALSE(trust->isEnabled());
  EXPECT_FALSE(offer.OfferForRow(0));
  trust->trigger();
  Q_EMIT view.doubleClicked(row);
  EXPECT_EQ(user.Asked.size(), 2);
}
