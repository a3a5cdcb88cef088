#include "ProgramRunner.h"
#include "support/FakePop3Server.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The program's settings file under hostile conditions: files it cannot write, runs at the
// same time, a window running beside scripts, password files that are no files, servers that
// send terminal controls.
namespace
{

using namespace ProgramRunner;

constexpr uid_t kNobody = 65534;

class ProgramSettingsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!QFileInfo::exists(ProgramPath()))
      GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
    environment = Environment(home.path());
  }

  QString WriteFile(const QString &name, const QByteArray &content)
  {
    const QString path = home.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
  }

  static QStringList AddArguments(const QString &name, const QStringList &password,
                                  quint16 port = 110)
  {
    return QStringList{QStringLiteral("--add-mailbox"), name,
                       QStringLiteral("--host"),        QStringLiteral("127.0.0.1"),
                       QStringLiteral("--port"),        QString::number(port),
                       QStringLiteral("--user"),        QStringLiteral("u")} +
           password;
  }

  QStringList AddArguments(const QString &name)
  {
    return AddArguments(
        name, {QStringLiteral("--password-file"), WriteFile(QStringLiteral("password"), "pw\n")});
  }

  // The accounts the settings file holds, in order, as the program reads them.
  QStringList StoredNames() const
  {
    QSettings stored(SettingsFile(home.path()), QSettings::IniFormat);
    QStringList names;
    const int count = stored.value(QStringLiteral("Mailboxes")).toInt();
    for (int n = 1; n <= count; ++n)
      names.append(stored.value(QString::number(n) + QStringLiteral("/Name")).toString());
    return names;
  }

  QTemporaryDir home;
  QProcessEnvironment environment;
};

// Nothing stored is a failure, whatever the reason; the name is printed only for an account
// that is in the file. Run as root, the program runs as nobody, so that modes bind it.
TEST_F(ProgramSettingsTest, AnAccountThatCannotBeStoredFailsTheRun)
{
  const bool root = geteuid() == 0;
  struct Case {
    const char *name;
    std::function<void(const QString &file)> prepare;
    rlim_t fileSizeLimit; // RLIM_INFINITY, or a limit that makes writes fail as on a full disk
    bool rootOnly;
  };
  const Case cases[] = {
      {"a folder", [](const QString &file) { QDir().mkpath(file); }, RLIM_INFINITY, false},
      {"read-only",
       [](const QString &file) {
         QFile created(file);
         ASSERT_TRUE(created.open(QIODevice::WriteOnly));
         created.write("[General]\nCheckEvery=600\n");
         created.close();
         ::chmod(QFile::encodeName(file).constData(), 0400);
       },
       RLIM_INFINITY, false},
      {"another owner's",
       [](const QString &file) {
         QFile created(file);
         ASSERT_TRUE(created.open(QIODevice::WriteOnly));
         created.close();
         ::chmod(QFile::encodeName(file).constData(), 0600);
       },
       RLIM_INFINITY, true},
      {"on a full disk", [](const QString &) {}, 150, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOnly && !root)
      continue;
    QTemporaryDir caseHome;
    const QProcessEnvironment caseEnvironment = Environment(caseHome.path());
    const QString file = SettingsFile(caseHome.path());
    QDir().mkpath(QFileInfo(file).absolutePath());
    c.prepare(file);
    if (root)
      QProcess::execute(QStringLiteral("chown"),
                        {QStringLiteral("-R"), QStringLiteral("65534:65534"), caseHome.path()});
    if (c.rootOnly) {
      ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
    }
    const QString password = caseHome.filePath(QStringLiteral("password"));
    QFile passwordFile(password);
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write("pw\n");
    passwordFile.close();
    ::chmod(QFile::encodeName(password).constData(), 0644);
    const rlim_t limit = c.fileSizeLimit;
    const RunResult run = RunProgram(
        caseEnvironment,
        AddArguments(QStringLiteral("Box"), {QStringLiteral("--password-file"), password}), 60000,
        [root, limit] {
          if (limit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit fileSize{limit, limit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
          }
          if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(99);
        });
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains("cannot write the settings file")) << run.Err.toStdString();
  }
}

// Each run reads the list, adds its account and writes the list back: without the lock,
// runs at the same time overwrite each other's account.
TEST_F(ProgramSettingsTest, RunsAtTheSameTimeEachStoreTheirAccount)
{
  constexpr int kRuns = 10;
  const QStringList arguments = AddArguments(QStringLiteral("Box"));
  std::vector<std::unique_ptr<QProcess>> processes;
  QStringList expected;
  for (int n = 0; n < kRuns; ++n) {
    processes.push_back(std::make_unique<QProcess>());
    QStringList own = arguments;
    own[1] = QStringLiteral("Box %1").arg(n);
    expected.append(own[1]);
    Start(*processes.back(), environment, own);
  }
  for (auto &process : processes) {
    const RunResult run = Finish(*process);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  }
  QStringList stored = StoredNames();
  stored.sort();
  EXPECT_EQ(stored, expected);
}

// The window runs for hours; a script adds an account meanwhile. Closing the window must not
// write back the account count it read at its start.
TEST_F(ProgramSettingsTest, AnAccountAddedWhileTheWindowRunsOutlivesTheWindow)
{
  ASSERT_EQ(RunProgram(environment, AddArguments(QStringLiteral("Before"))).ExitCode, 0);
  QProcessEnvironment windowEnvironment = environment;
  windowEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess window;
  Start(window, windowEnvironment, {});
  const QString socket = home.filePath(QStringLiteral("run/vantrel-instance"));
  // The window stores its title once it is shown: its start-up, the settings read, is over.
  const auto shown = [this] {
    return QSettings(SettingsFile(home.path()), QSettings::IniFormat)
        .contains(QStringLiteral("ProgramTitle"));
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket) && shown(); }, 60000))
      << window.readAllStandardError().toStdString();

  const RunResult add = RunProgram(environment, AddArguments(QStringLiteral("During")));
  ASSERT_EQ(add.ExitCode, 0) << add.Err.toStdString();

  QLocalSocket connection;
  connection.connectToServer(socket);
  ASSERT_TRUE(connection.waitForConnected(5000));
  connection.write("close\n");
  connection.waitForBytesWritten(5000);
  const RunResult closed = Finish(window, 30000);
  EXPECT_EQ(closed.ExitCode, 0) << closed.Err.toStdString();
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Before"), QStringLiteral("During")}));
  EXPECT_TRUE(
      QSettings(SettingsFile(home.path()), QSettings::IniFormat).contains(QStringLiteral("Width")))
      << "the window saved its layout";
}

// A password file is a small regular file; anything else is refused at once with a reason,
// never read for ever or into all the memory.
TEST_F(ProgramSettingsTest, APasswordFileMustBeASmallRegularFile)
{
  const QString fifo = home.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    QString path;
    int exitCode;
    const char *error;
  };
  const Case cases[] = {
      {QStringLiteral("/dev/zero"), 2, "is not a regular file"},
      {fifo, 2, "is not a regular file"},
      {home.path(), 2, "is not a regular file"},
      {home.filePath(QStringLiteral("missing")), 2, "cannot read the password file"},
      {WriteFile(QStringLiteral("big"), QByteArray(32 * 1024 * 1024, 'x')), 2,
       "is larger than 4096 bytes"},
      {WriteFile(QStringLiteral("just-over"), QByteArray(4097, 'x')), 2,
       "is larger than 4096 bytes"},
      {WriteFile(QStringLiteral("largest"), QByteArray(4095, 'x') + '\n'), 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const RunResult run = RunProgram(
        environment,
        AddArguments(QStringLiteral("Box"), {QStringLiteral("--password-file"), c.path}), 20000);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.error)) << run.Err.toStdString();
  }
  QSettings stored(SettingsFile(home.path()), QSettings::IniFormat);
  EXPECT_EQ(stored.value(QStringLiteral("1/Pass")).toString().size(), 2 * 4095);
}

// Without a keyring the password lands in the settings file, lightly encoded: the user hears
// of it, and a password command stores nothing at all.
TEST_F(ProgramSettingsTest, WhereThePasswordGoesIsTold)
{
  const RunResult inFile = RunProgram(environment, AddArguments(QStringLiteral("In file")));
  ASSERT_EQ(inFile.ExitCode, 0) << inFile.Err.toStdString();
  EXPECT_TRUE(inFile.Err.contains("reversible encoding")) << inFile.Err.toStdString();

  const QString command =
      QStringLiteral("cat '") + WriteFile(QStringLiteral("secret"), "pw\n") + QLatin1Char('\'');
  const RunResult commanded =
      RunProgram(environment, AddArguments(QStringLiteral("Commanded"),
                                           {QStringLiteral("--password-command"), command}));
  ASSERT_EQ(commanded.ExitCode, 0) << commanded.Err.toStdString();
  EXPECT_FALSE(commanded.Err.contains("reversible encoding")) << commanded.Err.toStdString();

  QSettings stored(SettingsFile(home.path()), QSettings::IniFormat);
  EXPECT_TRUE(stored.contains(QStringLiteral("1/Pass")));
  EXPECT_FALSE(stored.contains(QStringLiteral("2/Pass")));
  EXPECT_EQ(stored.value(QStringLiteral("2/PassCommand")).toString(), command);
}

// Subjects, senders and server replies are the server's words: printed for a terminal, their
// control characters (escape sequences among them) show as replacement characters.
TEST_F(ProgramSettingsTest, ServerTextReachesTheTerminalWithoutControls)
{
  FakePop3Server good(
      {FakePop3Server::Greeting("+OK ready\r\n"), FakePop3Server::Step("USER", "+OK\r\n"),
       FakePop3Server::Step("PASS", "+OK\r\n"),
       FakePop3Server::Step("LIST", "+OK\r\n1 100\r\n.\r\n"),
       FakePop3Server::Step("UIDL", "+OK\r\n1 uid-1\r\n.\r\n"),
       FakePop3Server::Step("TOP 1 ", "+OK\r\nFrom: \x1b[2JMallory <m@example.org>\r\n"
                                      "Subject: Hi \x1b]0;owned\x07\x1b[31mthere\xc2\x9b"
                                      "1m\r\n"
                                      "\r\nbody\r\n.\r\n"),
       FakePop3Server::Step("QUIT", "+OK\r\n")});
  FakePop3Server refusing({FakePop3Server::Greeting("+OK ready\r\n"),
                           FakePop3Server::Step("USER", "+OK\r\n"),
                           FakePop3Server::Step("PASS", "-ERR \x1b[31mno\x1b[0m entry\r\n")});
  ASSERT_EQ(RunProgram(environment, AddArguments(QStringLiteral("Good"),
                                                 {QStringLiteral("--password-file"),
                                                  WriteFile(QStringLiteral("pw"), "pw\n")},
                                                 good.Port()))
                .ExitCode,
            0);
  ASSERT_EQ(RunProgram(environment, AddArguments(QStringLiteral("Refusing"),
                                                 {QStringLiteral("--password-file"),
                                                  WriteFile(QStringLiteral("pw"), "pw\n")},
                                                 refusing.Port()))
                .ExitCode,
            0);
  QProcess check;
  Start(check, environment, {QStringLiteral("--check")});
  // The fake servers answer from this process's event loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return check.state() == QProcess::NotRunning; }, 60000));
  const RunResult run = Finish(check);
  EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
  const QByteArray replacement = "\xef\xbf\xbd";
  for (const QByteArray &output : {run.Out, run.Err}) {
    SCOPED_TRACE(output.toStdString());
    EXPECT_TRUE(output.contains(replacement));
    for (const char control : {'\x1b', '\x07'})
      EXPECT_FALSE(output.contains(control));
    EXPECT_FALSE(output.contains("\xc2\x9b")) << "a C1 control";
  }
  EXPECT_TRUE(run.Out.contains("there")) << run.Out.toStdString();
  EXPECT_TRUE(run.Err.contains("entry")) << run.Err.toStdString();
}

} // namespace
