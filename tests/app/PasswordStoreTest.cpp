/*
 * Checks the password store's blocking calls against two kinds of backend: an in-memory fake whose
 * shared state the tests steer and inspect, and the keyring of a desktop session. With the fake, a
 * call ends by an answer from the event loop or by the timeout. The last two tests use the store's
 * own backend, once without a session bus and once on a private one. For the latter the test
 * starts its own executable again, and the variable named by kKeyringBus tells the child which
 * half to run.
 */
#include "app/PasswordStore.h"
#include "app/MailboxList.h"
#include "platform/Registry.h"

#include "PasswordFakeKeyring.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(PasswordStore, ASilentKeyringTimesOutAndCountsAsAbsent)
{
  // The test holds its own reference to the state because the kept callback is still needed after
  // the store and the fake are gone.
  auto keyring = std::make_shared<PasswordFakeKeyring::State>();
  keyring->mode = PasswordFakeKeyring::Mode::Silent;
  {
    PasswordStore passwords(std::make_unique<PasswordFakeKeyring>(keyring), 50);
    QString password = QStringLiteral("unchanged");
    EXPECT_EQ(passwords.read(QStringLiteral("{G}"), password), PasswordStore::Outcome::Unavailable);
    // A failed read must leave the caller's string alone, which an empty starting value could not
    // show.
    EXPECT_EQ(password, QStringLiteral("unchanged"));
    EXPECT_TRUE(passwords.isAbsent());
    EXPECT_EQ(passwords.write(QStringLiteral("{G}"), QStringLiteral("x")),
              PasswordStore::Outcome::Unavailable);
    // One call, not two: after the timeout the store treats the keyring as absent, so the write
    // fails without reaching the backend or waiting again.
    EXPECT_EQ(keyring->calls, 1);
  }
  // The keyring wakes up after everyone stopped waiting: the answer goes nowhere.
  ASSERT_EQ(keyring->unanswered.size(), 1u);
  // The read that made this callback has long returned, so the callback must not touch that read's
  // locals or the destroyed store.
  keyring->unanswered.front()(PasswordStoreBackend::Outcome::Done, "late");
}

TEST(PasswordStore, AnswersFromTheEventLoopAreAwaited)
{
  auto keyring = std::make_shared<PasswordFakeKeyring::State>();
  PasswordStore passwords(std::make_unique<PasswordFakeKeyring>(keyring));
  QString password;
  EXPECT_EQ(passwords.read(QStringLiteral("{G}"), password), PasswordStore::Outcome::NotFound);
  // The euro sign does not exist in Latin-1, so a conversion through it would show up in the read
  // below.
  EXPECT_EQ(passwords.write(QStringLiteral("{G}"), QStringLiteral("\u00E4\u20AC")),
            PasswordStore::Outcome::Done);
  EXPECT_EQ(passwords.read(QStringLiteral("{G}"), password), PasswordStore::Outcome::Done);
  EXPECT_EQ(password, QStringLiteral("\u00E4\u20AC"));
  // An empty password is no keyring entry at all.
  EXPECT_EQ(passwords.write(QStringLiteral("{G}"), QString()), PasswordStore::Outcome::Done);
  EXPECT_TRUE(keyring->entries.isEmpty());
  // The entry is already gone and the fake's answer for that is NotFound; the store reports Done,
  // since the wanted state holds.
  EXPECT_EQ(passwords.remove(QStringLiteral("{G}")), PasswordStore::Outcome::Done);
  // NotFound is still an answer, so unlike a timeout it does not mark the keyring as absent.
  EXPECT_FALSE(passwords.isAbsent());
}

// The unit tests run without a session bus: the real keyring is absent and the accounts
// fall back to the encoded value.
TEST(PasswordStoreKeyring, WithoutASessionBusTheSettingsKeepThePassword)
{
  ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
  Registry registry;
  registry.remove(QString());
  PasswordStore passwords;
  MailboxList list;
  TMailbox mailbox;
  mailbox.Name = QStringLiteral("Home");
  mailbox.Pass = QStringLiteral("secret");
  AddMailbox(list, mailbox);
  SaveMailboxes(list, registry, &passwords);
  EXPECT_TRUE(passwords.isAbsent());
  // Accounts are numbered from 1, and the value is compared after decoding because the settings
  // hold it encoded.
  EXPECT_EQ(TMailbox::DecodePassword(registry.readString(QStringLiteral("1/Pass"))),
            QByteArray("secret"));
}

// Set by the parent run below, in the child that has a keyring on a private bus (the test
// main clears DBUS_SESSION_BUS_ADDRESS, so the address comes under another name).
constexpr const char *kKeyringBus = "VANTREL_TEST_KEYRING_BUS";

void storeAndReadThroughTheKeyring()
{
  // Set before the store exists, so that its backend finds the private bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv(kKeyringBus));
  PasswordStore passwords(nullptr, 20000);
  const QString guid = TMailbox::NewGUID();
  // The space, quotes, backslash and umlaut would reveal a loss in quoting or encoding on the way.
  const QString secret = QStringLiteral("p\u00E4ss \"w\\rd\"");
  ASSERT_EQ(passwords.write(guid, secret), PasswordStore::Outcome::Done);
  QString password;
  ASSERT_EQ(passwords.read(guid, password), PasswordStore::Outcome::Done);
  EXPECT_EQ(password, secret);
  EXPECT_EQ(passwords.remove(guid), PasswordStore::Outcome::Done);
  EXPECT_EQ(passwords.read(guid, password), PasswordStore::Outcome::NotFound);
}

TEST(PasswordStoreKeyring, StoresAndReadsThroughARealKeyring)
{
  // The child runs this same test, so this branch also keeps it from starting a further child.
  if (!qEnvironmentVariableIsEmpty(kKeyringBus)) {
    storeAndReadThroughTheKeyring();
    return;
  }
  const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  if (runSession.isEmpty() || daemon.isEmpty())
    GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon (packages dbus, "
                    "gnome-keyring)";

  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The home and data folders point into a temporary folder so that the daemon does not work on
  // the user's own keyrings.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The word after the script becomes $0, so $1 is the daemon and $2 this executable; passed as
  // arguments, paths with spaces stay whole. The shell expands the bus address inside the new
  // session, and exec makes the test's exit code the shell's.
  const QString script =
      QStringLiteral("echo test-pass | \"$1\" --unlock --components=secrets >/dev/null && "
                     "%1=\"$DBUS_SESSION_BUS_ADDRESS\" exec \"$2\" "
                     "--gtest_filter=PasswordStoreKeyring.StoresAndReadsThroughARealKeyring")
          .arg(QLatin1String(kKeyringBus));
  child.start(runSession, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                           QStringLiteral("sh"), daemon, QCoreApplication::applicationFilePath()});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(child.waitForFinished(120000)) << child.readAll().toStdString();
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // An exit code of 0 is not enough: a skipped test, or a filter that matches nothing, gives it
  // too. Only this line proves that one test ran and passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
