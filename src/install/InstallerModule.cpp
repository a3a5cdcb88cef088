#include "install/InstallerModule.h"

#include "platform/LogPage.h"

bool InstallationPayloadPresent()
{
  return false;
}

bool InstallerStopFlag()
{
  return false;
}

bool IsUninstallRun(const QStringList &arguments)
{
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (arguments.at(i).compare(QStringLiteral("/UnInstall"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

int RunInstaller(bool closeRunning)
{
  Q_UNUSED(closeRunning);
  LogLine(QStringLiteral("This program file carries nothing to install."));
  return 0;
}

int RunUninstall()
{
  LogLine(QStringLiteral("Removal is not available in this build."));
  return 1;
}
