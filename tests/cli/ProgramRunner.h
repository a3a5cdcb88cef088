#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

// Runs the program built beside the tests (build/src/vantrel for build/tests/cli/test_cli), or
// the one VANTREL_TEST_PROGRAM names, as its users run it, with a home of its own.
namespace ProgramRunner
{

inline QString ProgramPath()
{
  const QString chosen = qEnvironmentVariable("VANTREL_TEST_PROGRAM");
  if (!chosen.isEmpty())
    return chosen;
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../../src/vantrel"));
}

// HOME and the XDG folders inside home, so that the program shares no settings, tables or
// instance socket with the tests or the user; no desktop session (no keyring, no display).
inline QProcessEnvironment Environment(const QString &home)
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
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return environment;
}

// The settings file of a program run with Environment(home).
inline QString SettingsFile(const QString &home)
{
  return home + QStringLiteral("/.config/Holmvane/Vantrel.conf");
}

struct RunResult {
  int ExitCode = -1; // -1: crashed, or killed after the time limit
  bool TimedOut = false;
  QByteArray Out;
  QByteArray Err;
};

// childSetup runs in the child between fork and exec (limits, another user).
inline void Start(QProcess &process, const QProcessEnvironment &environment,
                  const QStringList &arguments, const std::function<void()> &childSetup = {})
{
  process.setProcessEnvironment(environment);
  if (childSetup)
    process.setChildProcessModifier(childSetup);
  process.start(ProgramPath(), arguments);
}

inline RunResult Finish(QProcess &process, int timeoutMs = 120000)
{
  RunResult run;
  if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeoutMs)) {
    run.TimedOut = true;
    process.kill();
    process.waitForFinished();
  } else {
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  return run;
}

inline RunResult RunProgram(const QProcessEnvironment &environment, const QStringList &arguments,
                            int timeoutMs = 120000, const std::function<void()> &childSetup = {})
{
  QProcess process;
  Start(process, environment, arguments, childSetup);
  return Finish(process, timeoutMs);
}

} // namespace ProgramRunner
