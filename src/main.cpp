#include "app/DebugLog.h"
#include "app/RunMode.h"
#include "cli/THeadlessRun.h"
#include "platform/ProgramModule.h"

#include <QCoreApplication>

#include <cstdio>

#ifdef VANTREL_WITH_JEMALLOC
#include "LargePages.h"
#endif

namespace {

// The windows live in a module beside the program (see windows_main.cpp).
int runWithWindows(int argc, char **argv)
{
  using TRun = int (*)(int, char **);
  QString error;
  const auto run = reinterpret_cast<TRun>(
      ProgramModuleSymbol("libvantrel-windows.so", "VantrelRunWithWindows", &error));
  if (run == nullptr) {
    std::fprintf(stderr, "vantrel: cannot load the windows from %s\n", qPrintable(error));
    return 1;
  }
  return run(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef VANTREL_WITH_JEMALLOC
  UseLargePagesForNewMemory();
#endif
  const QStringList arguments = ProgramArguments(argc, argv);
  // Scripts and tests: the engine alone, with no display and no hand-over to a window.
  if (IsHeadlessCommand(arguments)) {
    EnableDebugLogFromArguments(arguments);
    QCoreApplication app(argc, argv);
    NameApplication();
    return RunHeadless(arguments);
  }
  if (RunsWithoutDisplay(arguments))
    return 2; // no mode without a window exists yet
  return runWithWindows(argc, argv);
}
