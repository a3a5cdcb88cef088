/*
 * Starts the user's mail client in steps that each feed the next. Run asks xdg-mime for the mailto
 * handler and returns at once; when the process finishes, its trimmed output goes to HandlerFound
 * as a desktop file name. That file's Exec value is unescaped by DesktopEntryExec and cut down to
 * a bare program by MailClientProgram. Entry escapes must be undone before the Exec quoting is
 * read, because the two layers both use the backslash.
 */
#include "ui/MailClient.h"

#include "platform/LogPage.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace
{

// Undoes one layer of escapes in a single pass; a lone backslash at the end of the value is kept
// as it is.
QString unescapeEntryValue(const QString &value)
{
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      text += c;
      continue;
    }
    const QChar next = value.at(++i);
    switch (next.unicode()) {
    case 's':
      text += QLatin1Char(' ');
      break;
    case 'n':
      text += QLatin1Char('\n');
      break;
    case 't':
      text += QLatin1Char('\t');
      break;
    case 'r':
      text += QLatin1Char('\r');
      break;
    case '\\':
      text += QLatin1Char('\\');
      break;
    // Both characters stay, so a \" in the file still reaches MailClientProgram as an escaped
    // quote.
    default: // not a string escape: the Exec quoting reads it later
      text += c;
      text += next;
    }
  }
  return text;
}

// The field codes a launcher replaces by files, links or names; "%%" stands for "%".
QString withoutFieldCodes(const QString &value)
{
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // "100%% %u" becomes "100% " here; a single "%" at the very end has no code after it and is
    // kept.
    if (value.at(i) == QLatin1Char('%') && i + 1 < value.size()) {
      if (value.at(++i) == QLatin1Char('%'))
        text += QLatin1Char('%');
      continue;
    }
    text += value.at(i);
  }
  return text;
}

bool isProgramFileOnDisk(const QString &path)
{
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

} // namespace

QString DesktopEntryExec(const QByteArray &desktopFile)
{
  bool inEntry = false;
  for (const QByteArray &rawLine : desktopFile.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith('[')) {
      // Any other group header switches this off again, so Exec lines of a desktop file's
      // additional groups are not picked up.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || !line.startsWith("Exec"))
      continue;
    const qsizetype equals = line.indexOf('=');
    // The prefix test also lets longer keys through; the exact comparison rejects them while still
    // accepting blanks before the equals sign.
    if (equals < 0 || line.left(equals).trimmed() != "Exec")
      continue;
    return unescapeEntryValue(QString::fromUtf8(line.mid(equals + 1)).trimmed());
  }
  return QString();
}

QString MailClientProgram(const QString &execValue,
                          const std::function<bool(const QString &)> &isProgramFile)
{
  const QString value = execValue.trimmed();
  if (value.contains(QLatin1Char('"'))) {
    // With "/opt/My Mail/mail" %u, quotes included, the loop starts after the first quote and
    // stops at the second, giving /opt/My Mail/mail.
    qsizetype i = value.startsWith(QLatin1Char('"')) ? 1 : 0;
    QString program;
    // Inside quotes a backslash escapes the next character (\" \` \$ \\).
    for (; i < value.size() && value.at(i) != QLatin1Char('"'); ++i) {
      if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
        ++i;
      program += value.at(i);
    }
    return program.trimmed();
  }
  const QString whole = withoutFieldCodes(value).trimmed();
  // The whole value is tried first so that an unquoted path with blanks survives; "mail -x %u"
  // becomes "mail -x" and, if that is no program file, "mail".
  if (whole.isEmpty() || isProgramFile(whole))
    return whole;
  return whole.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

void TMailClientLauncher::Run()
{
  auto *query = new QProcess(this);
  connect(query, &QProcess::finished, this, [this, query] {
    query->deleteLater();
    HandlerFound(QString::fromUtf8(query->readAllStandardOutput()).trimmed());
  });
  connect(query, &QProcess::errorOccurred, this, [query](QProcess::ProcessError error) {
    // Only a failed start is handled here, since finished is not emitted then; after a crash it
    // still is, and that handler deletes the process.
    if (error != QProcess::FailedToStart)
      return;
    query->deleteLater();
    LogLine(QStringLiteral("- Run Mail Client: xdg-mime cannot be started"));
  });
  query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                            QStringLiteral("x-scheme-handler/mailto")});
}

void TMailClientLauncher::HandlerFound(const QString &desktopFileName)
{
  if (desktopFileName.isEmpty())
    return; // no mail client chosen: nothing to run
  const QString path =
      QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFileName);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    LogLine(QStringLiteral("- Run Mail Client: ") + desktopFileName + QStringLiteral(" not found"));
    return;
  }
  // Reads at most 1 MiB (1 << 20 bytes) of the desktop file, which bounds the memory used whatever
  // its size.
  const QString program =
      MailClientProgram(DesktopEntryExec(file.read(1 << 20)), isProgramFileOnDisk);
  if (program.isEmpty())
    return;
  if (!QProcess::startDetached(program, {}))
    LogLine(QStringLiteral("- Run Mail Client: cannot start ") + program);
}
