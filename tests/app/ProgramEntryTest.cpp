/*
 * Covers the start of the program: its data folder, version text and debug log, the choice of run
 * mode, and how a second start reaches an instance already running. The first tests call the
 * functions directly. The hand-over needs separate processes, so HandOverTest starts this
 * executable again with only the disabled HandOverChild test selected. That child runs
 * TProgramEntry with hooks and signal handlers that print a word each, and the parent follows it
 * by waiting for those words on its standard output. Environment variables carry the runtime
 * folder and the optional argument to the child.
 */
#include "app/DebugLog.h"
#include "app/ProgramFolders.h"
#include "app/RunMode.h"
#include "app/TInstanceServer.h"
#include "app/TProgramEntry.h"
#include "platform/Registry.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace
{

TEST(ApplicationDataFolderTest, StoredPathIsTakenUnchangedElseResolvedAndStored)
{
  Registry registry;
  // The path has no final slash, unlike the resolved default below, so a slash added on reading
  // would be noticed.
  registry.writeString(QStringLiteral("AppDataPath"), QStringLiteral("/data/no-slash"));
  EXPECT_EQ(ApplicationDataFolder(), QStringLiteral("/data/no-slash"));

  registry.remove(QStringLiteral("AppDataPath"));
  const QString expected =
      TestEnvironment::homeFolder() + QStringLiteral("/.local/share/Holmvane/Vantrel/");
  EXPECT_EQ(ApplicationDataFolder(), expected);
  // Read through a new Registry: resolving the default has also stored it, and the next call takes
  // the stored path.
  EXPECT_EQ(Registry().readString(QStringLiteral("AppDataPath")), expected);
}

TEST(VersionTextTest, MajorDotMinor)
{
  EXPECT_EQ(VersionText(),
            QStringLiteral("%1.%2").arg(VANTREL_VERSION_MAJOR).arg(VANTREL_VERSION_MINOR));
}

TEST(DebugLogTest, OnlyAFirstArgumentOfExactlySlashLTurnsItOn)
{
  // Element 0 is the program name, so a lone "/L" does not count, and neither does "/L" in third
  // place. The comparison is exact in case and length.
  const struct {
    QStringList arguments;
    bool on;
  } cases[] = {
      {{"vantrel", "/L"}, true},  {{"vantrel"}, false},        {{"vantrel", "/INTL", "/L"}, false},
      {{"vantrel", "/l"}, false}, {{"vantrel", "/L "}, false}, {{"/L"}, false},
  };
  for (const auto &c : cases) {
    EnableDebugLogFromArguments(c.arguments);
    EXPECT_EQ(DebugLogEnabled(), c.on) << qPrintable(c.arguments.join(' '));
  }

  // The last case above left the log off. The old file is removed so that its absence afterwards
  // proves nothing was written.
  QFile::remove(DebugLogFile());
  DebugLog(QStringLiteral("not written"));
  EXPECT_FALSE(QFile::exists(DebugLogFile()));
  SetDebugLogEnabled(true);
  DebugLog(QStringLiteral("OnRequestDone"));
  DebugLog(QStringLiteral("/OnRequestDone"));
  SetDebugLogEnabled(false);

  EXPECT_EQ(DebugLogFile(), TestEnvironment::homeFolder() +
                                QStringLiteral("/.local/state/Holmvane/Vantrel/vt.log"));
  QFile file(DebugLogFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 3); // two lines and the end after the last
  EXPECT_TRUE(lines.at(0).endsWith(": OnRequestDone"));
  EXPECT_TRUE(lines.at(1).endsWith(": /OnRequestDone"));
  // Neither group nor others may read the log: mode 0600 passes, 0644 does not.
  EXPECT_EQ(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(RunModeTest, DecidedByInstancePayloadUninstallAndStop)
{
  const QString none;
  const QString uninstall = QStringLiteral("/UnInstall");
  // The rows fix the precedence. A stop wins over uninstall and over a running instance; a payload
  // wins over a running instance; uninstall does so only when "/UnInstall" is the first argument.
  // Only a payload together with a running instance sets closeRunning.
  const struct {
    QString first;
    bool other, payload, uninstallRun, stop;
    TRunMode mode;
    bool closeRunning;
  } cases[] = {
      {none, false, false, false, false, TRunMode::Normal, false},
      {none, true, false, false, false, TRunMode::HandOver, false},
      {QStringLiteral("/L"), true, false, false, false, TRunMode::HandOver, false},
      {uninstall, true, false, true, false, TRunMode::Uninstall, false},
      {uninstall, false, false, true, false, TRunMode::Uninstall, false},
      {none, true, false, true, false, TRunMode::HandOver, false}, // "/UnInstall" not first
      {none, true, true, false, false, TRunMode::Installer, true},
      {none, false, true, false, false, TRunMode::Installer, false},
      {none, true, false, false, true, TRunMode::Stopped, false},
      {uninstall, false, false, true, true, TRunMode::Stopped, false},
  };
  for (const auto &c : cases) {
    const TRunModeFacts facts{c.first, c.other, c.payload, c.uninstallRun, c.stop};
    EXPECT_EQ(DecideRunMode(facts), c.mode)
        << qPrintable(c.first) << c.other << c.payload << c.uninstallRun << c.stop;
    EXPECT_EQ(ShouldCloseRunningInstance(facts), c.closeRunning);
  }
}

TEST(InstanceServerTest, ReplacesASocketLeftBehind)
{
  const QString name = TInstanceServer::serverName();
  // The server name is a file path, and a plain file there takes the place of a dead process's
  // socket. Binding a Unix socket to an existing path fails, so listen() has to clear it first.
  QFile leftover(name);
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  TInstanceServer server;
  EXPECT_TRUE(server.listen());
}

// One start of the program as a separate process: the entry routine with hooks that report
// on standard output what happened. The parent test below starts it twice.
TEST(HandOverChild, DISABLED_RunEntry)
{
  // Must precede entry.start(), so that the children of one test look for each other in the same
  // folder and not in the user's.
  qputenv("XDG_RUNTIME_DIR", qgetenv("VANTREL_HANDOVER_RUNTIME"));
  QStringList arguments{QStringLiteral("vantrel")};
  if (!qEnvironmentVariableIsEmpty("VANTREL_HANDOVER_ARGUMENT"))
    arguments.append(qEnvironmentVariable("VANTREL_HANDOVER_ARGUMENT"));
  auto say = [](const char *text) {
    std::printf("%s\n", text);
    // Standard output is a pipe here and would be buffered; without the flush the parent would not
    // see the word while this process keeps running.
    std::fflush(stdout);
  };
  QEventLoop loop;
  TEntryHooks hooks;
  hooks.uninstallRun = [](const QStringList &args) { return args.contains("/UnInstall"); };
  hooks.runUninstall = [&] {
    say("uninstall");
    // An unusual code, so that "finished 3" can only come from this hook's result.
    return 3;
  };
  hooks.runNormal = [&] { say("normal"); };
  TProgramEntry entry(arguments, hooks);
  QObject::connect(&entry, &TProgramEntry::finished, &loop, [&](int code) {
    std::printf("finished %d\n", code);
    loop.quit();
  });
  QObject::connect(&entry, &TProgramEntry::restoreRequested, &loop, [&] {
    say("restore");
    loop.quit();
  });
  QObject::connect(&entry, &TProgramEntry::closeRequested, &loop, [&] {
    say("close");
    loop.quit();
  });
  // The handlers are connected before this call so that no signal is missed. After "normal"
  // nothing ends the loop until a restore or close request arrives from another start.
  entry.start();
  loop.exec();
}

// Each test gets a new fixture and with it a new runtime folder, so an instance left by one test
// is not found by the next.
class HandOverTest : public testing::Test
{
protected:
  void start(QProcess &process, const QString &argument = QString())
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VANTREL_HANDOVER_RUNTIME", m_runtime.path());
    environment.insert("VANTREL_HANDOVER_ARGUMENT", argument);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_filter=HandOverChild.DISABLED_RunEntry", "--gtest_also_run_disabled_tests"});
  }

  // Waits until the whole line has arrived; the newline rules out a half-received word. The output
  // is kept by the caller because one read may bring several lines: if "restore" came along with
  // "normal", the later call finds it without reading. The deadline covers the whole wait, not
  // each read.
  static bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &line)
  {
    QDeadlineTimer deadline(kWaitMs);
    while (!output.contains(line + '\n')) {
      if (!process.waitForReadyRead(int(deadline.remainingTime())))
        return false;
      output += process.readAllStandardOutput();
    }
    return true;
  }

  // Returns only what has not been read yet, so lines already taken by waitForOutput are missing
  // from it.
  static QByteArray finish(QProcess &process)
  {
    EXPECT_TRUE(process.waitForFinished(kWaitMs));
    return process.readAllStandardOutput();
  }

  static constexpr int kWaitMs = 60000;
  QTemporaryDir m_runtime;
};

TEST_F(HandOverTest, SecondStartBringsTheFirstToTheFrontAndEnds)
{
  QProcess first, second;
  QByteArray firstOutput;
  start(first);
  // Only after this word is the first process surely the running instance; started together,
  // either could win.
  ASSERT_TRUE(waitForOutput(first, firstOutput, "normal")) << firstOutput.constData();

  start(second);
  const QByteArray secondOutput = finish(second);
  // This is the exit code of the child's test run, not the code given to finished(), which is
  // checked by its printed line.
  EXPECT_EQ(second.exitCode(), 0) << secondOutput.constData();
  EXPECT_TRUE(secondOutput.contains("finished 0"));
  EXPECT_FALSE(secondOutput.contains("normal")) << "no second main window";

  EXPECT_TRUE(waitForOutput(first, firstOutput, "restore")) << firstOutput.constData();
  finish(first);
}

TEST_F(HandOverTest, UninstallFirstDoesNotHandOverButClosesTheRunningInstance)
{
  QProcess first, second;
  QByteArray firstOutput;
  start(first);
  ASSERT_TRUE(waitForOutput(first, firstOutput, "normal")) << firstOutput.constData();

  start(second, QStringLiteral("/UnInstall"));
  const QByteArray secondOutput = finish(second);
  // Matching both lines as one string also checks their order and that nothing was printed between
  // them.
  EXPECT_TRUE(secondOutput.contains("uninstall\nfinished 3")) << secondOutput.constData();

  EXPECT_TRUE(waitForOutput(first, firstOutput, "close")) << firstOutput.constData();
  EXPECT_FALSE(firstOutput.contains("restore"));
  finish(first);
}

TEST_F(HandOverTest, FirstStartWithoutInstanceRunsNormally)
{
  QProcess only;
  QByteArray output;
  start(only);
  EXPECT_TRUE(waitForOutput(only, output, "normal")) << output.constData();
  // With no second start nothing ends this child's loop, so it has to be killed, and waited for
  // before its QProcess is destroyed.
  only.kill();
  only.waitForFinished(kWaitMs);
}

} // namespace
