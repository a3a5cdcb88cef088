#include "app/ProgramFolders.h"

#include "platform/Registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramFolder()
{
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe"))
      .canonicalFilePath()
      .section(QLatin1Char('/'), 0, -2);
}

QString ApplicationDataFolder()
{
  Registry registry;
  const QString stored = registry.readString(QStringLiteral("AppDataPath"));
  if (!stored.isEmpty())
    return stored;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  folder += QStringLiteral("Holmvane/Vantrel/");
  registry.writeString(QStringLiteral("AppDataPath"), folder);
  registry.sync();
  return folder;
}

QString VersionText()
{
  return QString::number(VANTREL_VERSION_MAJOR) + QLatin1Char('.') +
         QString::number(VANTREL_VERSION_MINOR);
}

// The version comment is empty in this build; the blank before it stays so that titles look
// the same wherever the comment is set.
QString ProgramTitleText()
{
  return QStringLiteral("Vantrel ") + VersionText() + QLatin1Char(' ');
}

QString MainWindowCaption()
{
  return QStringLiteral("Holmvane Vantrel ") + VersionText();
}
