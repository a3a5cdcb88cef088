/*
 * Appends time-stamped lines to a per-user log file while a switch, off at the start, is on. The
 * switch and the error handler live in function-local statics; the lock in DebugLog covers the
 * writing, not the setters, so set both before other threads log.
 */
#include "app/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <QTime>

#include <mutex>

#include <cstdio>

namespace
{

bool &enabledFlag()
{
  static bool enabled = false;
  return enabled;
}

std::function<void(const QString &, const QString &)> &errorHandler()
{
  static std::function<void(const QString &, const QString &)> handler;
  return handler;
}

// Runs while DebugLog holds its lock, so the handler must not call DebugLog.
void reportError(const QString &caption)
{
  const QString text = QStringLiteral("Write error ") + DebugLogFile();
  // The handler may show a window, which only the main thread can do.
  const QCoreApplication *app = QCoreApplication::instance();
  // Without an application object there is no thread to compare with, and the caller counts as the
  // main thread.
  const bool mainThread = app == nullptr || QThread::currentThread() == app->thread();
  if (errorHandler() && mainThread)
    errorHandler()(text, caption);
  else
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

QString stateHome()
{
  // A relative path is ignored, as the XDG rules ask.
  const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
  if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
    return configured;
  return QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

void EnableDebugLogFromArguments(const QStringList &arguments)
{
  SetDebugLogEnabled(arguments.size() > 1 && arguments.at(1) == QStringLiteral("/L"));
}

void SetDebugLogEnabled(bool enabled)
{
  enabledFlag() = enabled;
}

bool DebugLogEnabled()
{
  return enabledFlag();
}

QString DebugLogFile()
{
  return stateHome() + QStringLiteral("/Holmvane/Vantrel/vt.log");
}

void SetDebugLogErrorHandler(std::function<void(const QString &, const QString &)> handler)
{
  errorHandler() = std::move(handler);
}

void DebugLog(const QString &text)
{
  if (!DebugLogEnabled())
    return;
  // Previews are made on more than one thread; their lines must not interleave.
  static std::mutex writing;
  const std::lock_guard<std::mutex> lock(writing);
  const QString path = DebugLogFile();
  const QString folder = QFileInfo(path).absolutePath();
  // Rights are narrowed only on a folder created here; an existing one keeps its own.
  if (!QDir(folder).exists() && QDir().mkpath(folder))
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    reportError(QStringLiteral("2"));
    return;
  }
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QString time = QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
  const QByteArray line = (time + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
  // QFile buffers, so a full disk may show only at the flush.
  if (file.write(line) != line.size() || !file.flush())
    reportError(QStringLiteral("1"));
}
