/*
 * Runs the built program as a separate process and judges it by its exit code, its two output
 * streams and the files it leaves in its home. A test hands the program a temporary home through
 * the environment, so successive runs within a test share accounts, trust and tables while the
 * tests stay apart. The Dovecot tests write a password file, add a mailbox with one run and check
 * it with later ones, against a single server that lives for the whole suite. A test skips itself
 * when the program has not been built.
 */
#include "ProgramRunner.h"
#include "support/DovecotServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

// The program itself, run from scripts as its users run it, against a private Dovecot.
class ProgramDovecotTest : public ::testing::Test
{
protected:
  // The accounts are named in a callback that gets the server object, and skipReason goes along so
  // that a reason for not running can come back in it. Nothing else in the fixture writes
  // skipReason; SetUp reads it before each test.
  static void SetUpTestSuite()
  {
    server = DovecotServer::StartForSuite(
        [](DovecotServer &dovecot) {
          // Two accounts with one password: the certificate test has a mailbox of its own, so the
          // messages the other tests deliver cannot change what it sees.
          dovecot.AddUser(QString::fromLatin1(user), QString::fromLatin1(password));
          dovecot.AddUser(QString::fromLatin1(tlsUser), QString::fromLatin1(password));
        },
        skipReason);
  }

  // Resetting here destroys the server object at the end of the suite instead of leaving it to
  // static destruction at program exit.
  static void TearDownTestSuite() { server.reset(); }

  // A skip in SetUp keeps the test body from running, which is why the bodies use server without
  // testing the pointer.
  void SetUp() override
  {
    if (!skipReason.isEmpty())
      GTEST_SKIP() << skipReason.toStdString();
  }

  // The subject goes into the header as given, so a caller encodes letters beyond ASCII itself.
  // Body lines are numbered from 1, which lets a test tell from the last line of a preview how
  // much of the message was read.
  void Deliver(const QByteArray &subject, int bodyLines = 2)
  {
    // The empty line after Date ends the header; without it the body lines would be taken for
    // header text.
    QByteArray text =
        "From: Sender <sender@example.org>\nTo: user@example.org\nSubject: " + subject +
        "\nDate: Mon, 4 Dec 2023 10:00:00 +0000\n\n";
    for (int line = 1; line <= bodyLines; ++line)
      text += "Body line " + QByteArray::number(line) + "\n";
    server->AddMessage(QString::fromLatin1(user), text);
  }

  // The tail is enough for a failure message: the last 3000 characters, where the latest session
  // is found.
  std::string Log() const
  {
    return ("--- server ---\n" + server->LogText().right(3000)).toStdString();
  }

  // Shared by the tests of the suite, and so is the content of its mailboxes. The headless test
  // expects exactly 72 messages for this user and therefore has to run before the test that
  // delivers 60 more.
  static inline std::unique_ptr<DovecotServer> server;
  static inline QString skipReason;
  static inline const QByteArray user = "scripted";
  static inline const QByteArray password = "scripted-pw";
  static inline const QByteArray tlsUser = "scripted-tls";
};

namespace
{

QString ProgramPath()
{
  return ProgramRunner::ProgramPath();
}

// A home of its own for the program, so that it shares no settings or tables with the tests.
QProcessEnvironment ProgramEnvironment(const QString &home)
{
  return ProgramRunner::Environment(home);
}

// Writes the file that --password-file reads: the password on its first line.
void WritePasswordFile(const QString &path, const QByteArray &password)
{
  // Truncate lets a second call replace the password, as the headless test does with a wrong one.
  // The file is closed, and so flushed, when the function returns, before a run reads it.
  QFile file(path);
  // A failed ASSERT_TRUE leaves this helper alone: the calling test is marked as failed but goes
  // on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(password + "\n");
}

// An exit code of -1 stands for a run that gave none of its own: it did not start, ran out of time
// or crashed. No test expects -1, so each of these shows up as a failure.
struct ProgramRun {
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// Blocks until the program ends or the time is up. QProcess collects both streams during the wait,
// so a long output does not stall the program on a full pipe, and it can be read in one go
// afterwards.
ProgramRun RunProgram(const QProcessEnvironment &environment, const QStringList &arguments,
                      int timeoutMs = 120000)
{
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(ProgramPath(), arguments);
  ProgramRun run;
  // On a timeout the second wait lets the killed process be reaped before the QProcess object
  // goes. The returned run keeps its defaults, so its output is empty and the -1 is the only sign.
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  // After a crash exitCode() has no meaning and might look like a real result, so it is read for a
  // normal exit only.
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
  // The offscreen platform of Qt creates windows without a display, so the test also runs on a
  // machine that has none.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(ProgramPath(), {});
  ASSERT_TRUE(process.waitForStarted());
  // A program that cannot show its window ends at once; one that shows it runs on.
  const bool ended = process.waitForFinished(2000);
  // waitForFinished returning false is the wanted result here: the program was still running after
  // two seconds. If it did end, its error output explains why.
  EXPECT_FALSE(ended) << process.readAllStandardError().toStdString();
  // The window would stay open for good, so the program is killed; waiting for it lets it be gone
  // before the temporary home is removed.
  process.kill();
  process.waitForFinished();
}

// Starts that need no window answer with or without a display; a start that needs one and
// has none says so and fails, rather than ending inside the window system.
TEST(ProgramWindows, StartsWithoutAWindowOrWithoutADisplayEndCleanly)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
  QTemporaryDir home;
  // The base for the other two environments. DISPLAY is not touched here, so whether it is set is
  // up to ProgramEnvironment.
  QProcessEnvironment noDisplay = ProgramEnvironment(home.path());
  for (const char *variable : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    noDisplay.remove(QString::fromLatin1(variable));
  // Copied after the removals, so it differs from noDisplay in one variable and a different result
  // can come from that alone.
  QProcessEnvironment offscreen = noDisplay;
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // A display that names no running server: the window system itself finds it missing.
  QProcessEnvironment deadDisplay = noDisplay;
  deadDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":87"));

  // The environment is held by reference: the three environments are locals declared before the
  // table and outlive it.
  struct Case {
    const char *name;
    const QProcessEnvironment &environment;
    QStringList arguments;
    // The table expects 0 for an answered question, 1 for a window that cannot be shown and 2 for
    // arguments the program does not know.
    int exitCode;
    const char *out;     // the standard output starts with this
    const char *errLine; // the first line of the error output holds this
  };
  const QString help = QStringLiteral("--help");
  const QString version = QStringLiteral("--version");
  const QString unknown = QStringLiteral("--frobnicate");
  // Help, version and an unknown option are each tried with and without a display, since they must
  // be settled before a window is attempted. The /L in front of -h and of the unknown option
  // checks that a window switch does not keep the arguments after it from being looked at.
  const Case cases[] = {
      {"help, no display", noDisplay, {help}, 0, "Usage:", ""},
      {"help, display", offscreen, {help}, 0, "Usage:", ""},
      {"-h after a window switch", offscreen, {"/L", "-h"}, 0, "Usage:", ""},
      {"version, no display", noDisplay, {version}, 0, "vantrel ", ""},
      {"version, display", offscreen, {version}, 0, "vantrel ", ""},
      {"unknown option, no display", noDisplay, {unknown}, 2, "", "unknown option --frobnicate"},
      {"unknown option, display", offscreen, {"/L", unknown}, 2, "", "unknown option"},
      {"unknown headless option", noDisplay, {"--check", unknown}, 2, "", "unknown option"},
      {"window, no display", noDisplay, {}, 1, "", "no display"},
      {"/INTL, no display", noDisplay, {"/INTL"}, 1, "", "no display"},
      {"/L, no display", noDisplay, {"/L"}, 1, "", "no display"},
      {"xcb asked for, no display", noDisplay, {"-platform", "xcb"}, 1, "", "no display"},
      {"display without a server", deadDisplay, {}, 1, "", "cannot show the window"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A start that wrongly opened a window would run on until the 15 seconds are up and come back
    // as -1, which no case expects.
    const ProgramRun run = RunProgram(c.environment, c.arguments, 15000);
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.startsWith(c.out)) << run.Out.toStdString();
    // Splitting an empty output still gives a list with one empty entry, so first() has something
    // to return.
    const QList<QByteArray> errLines = run.Err.split('\n');
    EXPECT_TRUE(errLines.first().contains(c.errLine)) << run.Err.toStdString();
    // Counting line ends catches messages of the window system printed around the program's own
    // line: exactly one is allowed.
    if (c.exitCode == 1) { // the one line and nothing else
      EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    }
    if (c.exitCode == 2) { // the usage follows the error
      EXPECT_TRUE(run.Err.contains("Usage:")) << run.Err.toStdString();
    }
  }
}

// Ended by a signal (a logout, a service manager, Ctrl+C), the program saves what Exit saves.
TEST(ProgramWindows, TerminationSignalsEndTheProgramAsExitDoes)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
  // Each signal gets a new home. With a shared one, the settings saved after SIGTERM would already
  // satisfy the checks for SIGINT.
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
          // The file is opened anew for each poll, so that what the other process has written in
          // the meantime is seen.
          return QSettings(settingsFile, QSettings::IniFormat)
              .contains(QStringLiteral("ProgramTitle"));
        },
        10000));
    // Width must still be missing at this point, or finding it after the signal would not prove
    // that the ending saved it.
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains(QStringLiteral("Width")));
    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(10000));
    // A signal left to its default action kills the process, which QProcess reports as a crash. A
    // normal exit with code 0 shows that the program caught the signal and ended by its own path.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QSettings saved(settingsFile, QSettings::IniFormat);
    EXPECT_TRUE(saved.contains(QStringLiteral("Width"))) << "the window's placement";
    EXPECT_TRUE(saved.contains(QStringLiteral("CheckEvery"))) << "the settings";
  }
}

// The account is added by one process and used by the next, so it has to survive in the files of
// the home. The same home then serves the failure cases, which build on the accounts already
// stored.
TEST_F(ProgramDovecotTest, HeadlessProgramAddsAnAccountAndChecksIt)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString()
                 << " (build the target vantrel)";
  // The order of delivery fixes the message numbers checked below: this one is 1, the quoted one
  // 2, and Extra n is n + 2.
  Deliver("One");
  // Quotes, a backslash and letters beyond ASCII must come out escaped as JSON wants them.
  Deliver("Two \"quoted\" back\\slash =?utf-8?Q?Gr=C3=BC=C3=9Fe?=", 40);
  // Enough messages for the output to be written in several pieces.
  constexpr int kExtra = 70;
  // Lengths differ from message to message, 3 body lines for Extra 1 up to 72 for Extra 70, so a
  // preview attached to the wrong message is noticed.
  for (int n = 1; n <= kExtra; ++n)
    Deliver("Extra " + QByteArray::number(n), 2 + n);
  QTemporaryDir home;
  const QProcessEnvironment environment = ProgramEnvironment(home.path());
  const QString passwordPath = home.filePath(QStringLiteral("password"));
  WritePasswordFile(passwordPath, password);

  const ProgramRun add = RunProgram(
      environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Script box"),
                    QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QString::number(server->Port()), QStringLiteral("--user"),
                    QString::fromLatin1(user), QStringLiteral("--password-file"), passwordPath});
  ASSERT_EQ(add.ExitCode, 0) << add.Err.toStdString();

  const ProgramRun check =
      RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--json")});
  ASSERT_EQ(check.ExitCode, 0) << check.Err.toStdString() << Log();
  const QList<QByteArray> lines = check.Out.trimmed().split('\n');
  // 2 + 70 = 72 lines are expected. The trim above removes the last line end, which would
  // otherwise add an empty entry to the split.
  ASSERT_EQ(lines.size(), 2 + kExtra) << check.Out.toStdString();
  // Every line is whole and belongs to its message; the lines keep the list's order (as the
  // messages arrived).
  int lastNumber = 0;
  int extras = 0;
  for (const QByteArray &line : lines) {
    const QJsonObject entry = QJsonDocument::fromJson(line).object();
    // A torn or mixed line does not parse and gives an empty object, which stops the test here and
    // prints the line.
    ASSERT_FALSE(entry.isEmpty()) << line.toStdString();
    const int number = entry.value(QStringLiteral("msgnum")).toInt();
    // Counting up by one from 1 catches a lost, a repeated and a misplaced message alike.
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
  // Proves that the preview check ran for all 70 messages and was not passed over by the continue.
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
  // Parsing undoes the JSON escapes, so the subject is compared as the user wrote it. The encoded
  // word is expected to be decoded as well: the bytes C3 BC and C3 9F are the UTF-8 forms of
  // U+00FC and U+00DF.
  EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("subject")).toString(),
            QStringLiteral("Two \"quoted\" back\\slash Gr\u00FC\u00DFe"))
      << lines[1].toStdString();
  // The status goes to the error stream, which leaves standard output to the JSON lines that a
  // script parses.
  EXPECT_TRUE(check.Err.contains("Script box: Ready")) << check.Err.toStdString();

  // A wrong password fails the run, and bad arguments are told apart from failures.
  WritePasswordFile(passwordPath, "wrong");
  const ProgramRun addWrong = RunProgram(
      environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Wrong"),
                    QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QString::number(server->Port()), QStringLiteral("--user"),
                    QString::fromLatin1(user), QStringLiteral("--password-file"), passwordPath});
  // Adding is expected to succeed even with the wrong password; it is the check that has to find
  // out.
  ASSERT_EQ(addWrong.ExitCode, 0) << addWrong.Err.toStdString();
  EXPECT_EQ(RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--mailbox"),
                                     QStringLiteral("Wrong")})
                .ExitCode,
            1);
  // A mailbox name that is not configured counts as a bad argument, hence 2 and not the 1 of a
  // failed login.
  EXPECT_EQ(RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--mailbox"),
                                     QStringLiteral("Nobody")})
                .ExitCode,
            2);

  // Tables that cannot be opened fail the run with a clear message, though the connection
  // is already being opened by then.
  const QString data = home.filePath(QStringLiteral(".local/share/Holmvane/Vantrel/Data"));
  // The data directory gives way to a plain file of the same name, so the program can neither open
  // its tables there nor create the directory again.
  ASSERT_TRUE(QDir(data).removeRecursively());
  QFile blocker(data);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The mailbox is named because the account with the wrong password is still stored: a check that
  // included it could end with 1 for that reason instead.
  const ProgramRun noTables =
      RunProgram(environment, {QStringLiteral("--check"), QStringLiteral("--mailbox"),
                               QStringLiteral("Script box")});
  EXPECT_EQ(noTables.ExitCode, 1);
  EXPECT_TRUE(noTables.Err.contains("cannot open the tables")) << noTables.Err.toStdString();
}

// A server whose certificate cannot be verified fails the check with what the user needs to
// decide: the reason, the fingerprint and the command that trusts it; that command then
// checks the mailbox, and the trust is kept for later checks.
TEST_F(ProgramDovecotTest, UntrustedCertificateTellsHowToTrustIt)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
  server->AddMessage(QString::fromLatin1(tlsUser),
                     "From: a@example.org\nSubject: Secret\nDate: Mon, 4 Dec 2023 10:00:00 "
                     "+0000\n\nBody\n");
  QTemporaryDir home;
  const QProcessEnvironment environment = ProgramEnvironment(home.path());
  const QString passwordPath = home.filePath(QStringLiteral("password"));
  WritePasswordFile(passwordPath, password);
  const QString mailbox = QStringLiteral("TLS box");
  // The account is stored with the TLS port and no word about the certificate, so the first check
  // meets it unprepared.
  ASSERT_EQ(RunProgram(environment, {"--add-mailbox", mailbox, "--host", "127.0.0.1", "--port",
                                     QString::number(server->TlsPort()), "--ssl", "--user",
                                     QString::fromLatin1(tlsUser), "--password-file", passwordPath})
                .ExitCode,
            0);

  const ProgramRun refused = RunProgram(environment, {"--check", "--json"});
  EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
  // Nothing may be listed from a server that has not been accepted yet, so standard output stays
  // empty.
  EXPECT_TRUE(refused.Out.isEmpty()) << refused.Out.toStdString();
  const QString err = QString::fromLocal8Bit(refused.Err);
  QString readable;
  // Puts a colon between pairs of digits, so that ab12cd becomes ab:12:cd. The error shows this
  // form for reading, while the command in the hint carries the digits without colons.
  for (qsizetype i = 0; i < server->Fingerprint().size(); i += 2)
    readable += (i > 0 ? QStringLiteral(":") : QString()) + server->Fingerprint().mid(i, 2);
  EXPECT_TRUE(err.contains(QStringLiteral("could not be verified: "))) << err.toStdString();
  EXPECT_TRUE(err.contains(readable)) << err.toStdString();
  // The mailbox name has a space in it, so the hint must quote it for the shell to pass it on as
  // one argument.
  const QString hint = QStringLiteral("vantrel --check --mailbox 'TLS box' --trust-fingerprint ") +
                       server->Fingerprint();
  ASSERT_TRUE(err.contains(hint)) << err.toStdString();

  // The hint's command, as the shell hands it over.
  const ProgramRun trusted =
      RunProgram(environment, {"--check", "--mailbox", mailbox, "--trust-fingerprint",
                               server->Fingerprint(), "--json"});
  ASSERT_EQ(trusted.ExitCode, 0) << trusted.Err.toStdString();
  EXPECT_TRUE(trusted.Out.contains("\"subject\":\"Secret\"")) << trusted.Out.toStdString();
  // Run without the fingerprint option: only trust stored in the home by the run before can let
  // this check through.
  const ProgramRun later = RunProgram(environment, {"--check", "--json"});
  EXPECT_EQ(later.ExitCode, 0) << later.Err.toStdString();
  EXPECT_TRUE(later.Out.contains("\"subject\":\"Secret\"")) << later.Out.toStdString();
}

// Checks from scripts that run at the same time share one tables file: each message is recorded
// once. A damaged tables file is replaced, said on stderr and fails the run.
TEST_F(ProgramDovecotTest, ChecksAtOnceRecordEachMessageOnceAndDamageFailsTheRun)
{
  if (!QFileInfo::exists(ProgramPath()))
    GTEST_SKIP() << "the program is not built at " << ProgramPath().toStdString();
  // The account may already hold messages of an earlier test, so the count below is a lower bound
  // and not an exact number.
  for (int n = 1; n <= 60; ++n)
    Deliver("Together " + QByteArray::number(n));
  QTemporaryDir home;
  const QProcessEnvironment environment = ProgramEnvironment(home.path());
  const QString passwordPath = home.filePath(QStringLiteral("password"));
  WritePasswordFile(passwordPath, password);
  ASSERT_EQ(RunProgram(environment, {QStringLiteral("--add-mailbox"), QStringLiteral("Box"),
                                     QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("--port"), QString::number(server->Port()),
                                     QStringLiteral("--user"), QString::fromLatin1(user),
                                     QStringLiteral("--password-file"), passwordPath})
                .ExitCode,
            0);

  std::vector<std::unique_ptr<QProcess>> checks;
  // The three are started without waiting in between, so that their work on the tables overlaps.
  for (int i = 0; i < 3; ++i) {
    checks.push_back(std::make_unique<QProcess>());
    checks.back()->setProcessEnvironment(environment);
    checks.back()->start(ProgramPath(), {QStringLiteral("--check")});
  }
  int ready = 0;
  for (auto &check : checks) {
    ASSERT_TRUE(check->waitForFinished(120000));
    ready += check->exitCode() == 0 ? 1 : 0;
  }
  // One success is enough: POP3 gives a session exclusive access to the mailbox, so a server may
  // turn the others away while one is reading.
  EXPECT_GE(ready, 1) << Log();
  const QString tables =
      home.filePath(QStringLiteral(".local/share/Holmvane/Vantrel/Data/Vantrel.db"));
  {
    // The block ends the life of db and query before removeDatabase is called; Qt warns about a
    // connection that is still in use when it is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seen"));
    db.setDatabaseName(tables);
    ASSERT_TRUE(db.open());
    QSqlQuery query(db);
    // Fetches the number of rows next to the number of distinct pairs of mailbox and UIDL. With 60
    // messages recorded twice, the result would be 120 against 60.
    ASSERT_TRUE(query.exec(QStringLiteral(
        "SELECT Count(*), (SELECT Count(*) FROM (SELECT DISTINCT MailBox, UIDL FROM UIDLs)) "
        "FROM UIDLs")));
    ASSERT_TRUE(query.next());
    EXPECT_GE(query.value(1).toInt(), 60);
    EXPECT_EQ(query.value(0).toInt(), query.value(1).toInt());
  }
  QSqlDatabase::removeDatabase(QStringLiteral("seen"));

  QFile damaged(tables);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // 8192 bytes of x have no SQLite header, so the file exists with a plausible size but cannot be
  // read as a database.
  damaged.write(QByteArray(8192, 'x'));
  damaged.close();
  const ProgramRun check = RunProgram(environment, {QStringLiteral("--check")});
  // The run fails although the mailbox itself was read: the exit code tells a script about the
  // damage, while Ready and the listed messages show that the check was still carried out.
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(check.Err.contains("was damaged")) << check.Err.toStdString();
  EXPECT_TRUE(check.Err.contains("Box: Ready")) << check.Err.toStdString();
  EXPECT_TRUE(check.Out.contains("Together 60")) << check.Out.toStdString();
}
