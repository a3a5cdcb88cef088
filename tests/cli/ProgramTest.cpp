#include "support/DovecotServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

// The program itself, run from scripts as its users run it, against a private Dovecot.
class ProgramDovecotTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    server = DovecotServer::StartForSuite(
        [](DovecotServer &dovecot) {
          dovecot.AddUser(QString::fromLatin1(user), QString::fromLatin1(password));
        },
        skipReason);
  }

  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override
  {
    if (!skipReason.isEmpty())
      GTEST_SKIP() << skipReason.toStdString();
  }

  void Deliver(const QByteArray &subject, int bodyLines = 2)
  {
    QByteArray text =
        "From: Sender <sender@example.org>\nTo: user@example.org\nSubject: " + subject +
        "\nDate: Mon, 4 Dec 2023 10:00:00 +0000\n\n";
    for (int line = 1; line <= bodyLines; ++line)
      text += "Body line " + QByteArray::number(line) + "\n";
    server->AddMessage(QString::fromLatin1(user), text);
  }

  std::string Log() const
  {
    return ("--- server ---\n" + server->LogText().right(3000)).toStdString();
  }

  static inline std::unique_ptr<DovecotServer> server;
  static inline QString skipReason;
  static inline const QByteArray user = "scripted";
  static inline const QByteArray password = "scripted-pw";
};

namespace
{

// The program built beside this test (build/src/vantrel for build/tests/cli/test_cli).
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
  QFile::setPermissions(home + QStringLiteral("/run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

struct ProgramRun {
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

// Started without arguments, the program shows its window and runs on.
TEST(ProgramWindows, TheWindowStartsAndRuns)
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
  // A program that cannot show its window ends at once; one that shows it runs on.
  const bool ended = process.waitForFinished(2000);
  EXPECT_FALSE(ended) << process.readAllStandardError().toStdString();
  process.kill();
  process.waitForFinished();
}

// Ended by a signal (a logout, a service manager, Ctrl+C), the program saves what Exit saves.
TEST(ProgramWindows, TerminationSignalsEndTheProgramAsExitDoes)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QTemporaryDir home;
    QProcessEnvironment environment = ProgramEnvironment(home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString settingsFile = home.filePath(QStringLiteral(".config/Holmvane/Vantrel.conf"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(ProgramPath(), {});
    ASSERT_TRUE(process.waitForStarted());
    // The window has been shown once its title is in the settings.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return QSettings(settingsFile, QSettings::IniFormat)
              .contains(QStringLiteral("ProgramTitle"));
        },
        10000));
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("Width")));
    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QSettings saved(settingsFile, QSettings::IniFormat);
    EXPECT_TRUE(saved.contains(QStringLiteral("Width"))) << "the window's placement";
    EXPECT_TRUE(saved.contains(QStringLiteral("CheckEvery"))) << "the settings";
  }
}

TEST_F(ProgramDovecotTest, HeadlessProgramAddsAnAccountAndChecksIt)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString()
                 << " (build the target vantrel)";
  Deliver("One");
  // Quotes, a backslash and letters beyond ASCII must come out escaped as JSON wants them.
  Deliver("Two \"quoted\" back\\slash =?utf-8?Q?Gr=C3=BC=C3=9Fe?=", 40);
  // Enough messages for the output to be written in several pieces.
  constexpr int kExtra = 70;
  for (int n = 1; n <= kExtra; ++n)
    Deliver("Extra " + QByteArray::number(n), 2 + n);
  QTemporaryDir home;
  const QProcessEnvironment environment = ProgramEnvironment(home.path());
  QFile passwordFile(home.filePath(QStringLiteral("password")));
  ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
  passwordFile.write(password + "\n");
  passwordFile.close();

  const ProgramRun add =
      RunProgram(environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Script box"),
                               QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QString::number(server->Port()),
                               QStringLiteral("--user"), QString::fromLatin1(user),
                               QStringLiteral("--password-file"), passwordFile.fileName()});
  ASSERT_EQ(add.ExitCode, 0) << add.Err.toStdString();

  const ProgramRun check =
      RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--json")});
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
  const ProgramRun addWrong =
      RunProgram(environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Wrong"),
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
