/*
 * Manages the program's autostart entry in the user's configuration folder and supplies the text
 * escaping it needs. One path function serves the check, creation and removal, so the three agree
 * on the file. Creation cleans the target, builds the entry text in memory and then replaces the
 * file in one step.
 */
#include "app/StartupShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{

QByteArray desktopEntry(const QString &target)
{
  const QString folder = QFileInfo(target).absolutePath();
  QString text;
  text += QStringLiteral("[Desktop Entry]\n");
  text += QStringLiteral("Type=Application\n");
  text += QStringLiteral("Name=Vantrel\n");
  text += QStringLiteral("Comment=Vantrel\n");
  // Two layers, applied in this order because the reader undoes the value escapes before it parses
  // the quotes: /opt/a$b becomes "/opt/a\$b", then "/opt/a\\$b".
  text +=
      QStringLiteral("Exec=") + DesktopEntryValue(DesktopExecArgument(target)) + QLatin1Char('\n');
  text += QStringLiteral("Path=") + DesktopEntryValue(folder) + QLatin1Char('\n');
  text += QStringLiteral("Icon=vantrel\n");
  text += QStringLiteral("Terminal=false\n");
  return text.toUtf8();
}

} // namespace

QString StartupShortcutPath()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/Vantrel.desktop");
}

bool StartupShortcutExists()
{
  return QFileInfo::exists(StartupShortcutPath());
}

bool CreateStartupShortcut(const QString &targetPath)
{
  QString target = targetPath;
  target.replace(QStringLiteral("%20"), QStringLiteral(" "));
  // A line break would end the entry's line and let the rest pose as another key.
  if (target.isEmpty() || target.contains(QLatin1Char('\n')) || target.contains(QLatin1Char('\r')))
    return false;
  const QString path = StartupShortcutPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return false;
  // QSaveFile writes to a temporary file, so an earlier entry survives until commit() replaces it;
  // a failed write also makes commit() return false.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(desktopEntry(target));
  return file.commit();
}

bool DeleteStartupShortcut()
{
  const QString path = StartupShortcutPath();
  // An entry that is already absent counts as deleted.
  return !QFileInfo::exists(path) || QFile::remove(path);
}

QString DesktopEntryValue(const QString &text)
{
  QString value = text;
  // Backslashes go first; otherwise the one added for a line break would itself be doubled.
  value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  return value;
}

QString DesktopExecArgument(const QString &path)
{
  QString quoted;
  for (const QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}
