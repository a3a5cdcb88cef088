#include "app/StartupShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{

// A value of a desktop entry: backslashes are escapes there.
QString entryValue(const QString &text)
{
  QString value = text;
  value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return value;
}

// One quoted argument of an Exec line. Quoting keeps blanks in the path; the characters the
// launcher's shell-like parser treats specially are escaped, and "%" is doubled because the
// launcher expands field codes.
QString execArgument(const QString &path)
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

QByteArray desktopEntry(const QString &target)
{
  const QString folder = QFileInfo(target).absolutePath();
  QString text;
  text += QStringLiteral("[Desktop Entry]\n");
  text += QStringLiteral("Type=Application\n");
  text += QStringLiteral("Name=Vantrel\n");
  text += QStringLiteral("Comment=Vantrel\n");
  text += QStringLiteral("Exec=") + entryValue(execArgument(target)) + QLatin1Char('\n');
  text += QStringLiteral("Path=") + entryValue(folder) + QLatin1Char('\n');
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
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(desktopEntry(target));
  return file.commit();
}

bool DeleteStartupShortcut()
{
  const QString path = StartupShortcutPath();
  return !QFileInfo::exists(path) || QFile::remove(path);
}
