#include "app/DebugLog.h"
#include "app/RunMode.h"
#include "cli/THeadlessRun.h"
#include "ui/RunWithWindows.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
  const QStringList arguments = ProgramArguments(argc, argv);
  // Scripts and tests: the engine alone, with no display and no hand-over to a window. Only a
  // QCoreApplication: a QApplication would want a display, which a script may not have.
  if (IsHeadlessCommand(arguments)) {
    EnableDebugLogFromArguments(arguments);
    QCoreApplication app(argc, argv);
    NameApplication();
    return RunHeadless(arguments);
  }
  if (RunsWithoutDisplay(arguments))
    return 2; // no mode without a window exists yet
  return RunWithWindows(argc, argv);
}
