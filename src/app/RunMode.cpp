#include "app/RunMode.h"

#include <QCoreApplication>

namespace
{
bool handsOverToOther(const TRunModeFacts &facts)
{
  return facts.otherInstance && facts.firstArgument != QStringLiteral("/UnInstall");
}
} // namespace

TRunMode DecideRunMode(const TRunModeFacts &facts)
{
  if (facts.stopFlag)
    return TRunMode::Stopped;
  if (facts.payloadPresent)
    return TRunMode::Installer;
  if (handsOverToOther(facts))
    return TRunMode::HandOver;
  if (facts.uninstallRun)
    return TRunMode::Uninstall;
  return TRunMode::Normal;
}

bool ShouldCloseRunningInstance(const TRunModeFacts &facts)
{
  return !facts.stopFlag && facts.payloadPresent && handsOverToOther(facts);
}

QString FirstArgument(const QStringList &arguments)
{
  return arguments.size() > 1 ? arguments.at(1) : QString();
}

bool RunsWithoutDisplay(const QStringList &arguments)
{
  Q_UNUSED(arguments);
  return false;
}

QStringList ProgramArguments(int argc, char **argv)
{
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

void NameApplication()
{
  QCoreApplication::setOrganizationName(QStringLiteral("Holmvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
}
