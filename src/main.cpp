#include "app/DebugLog.h"
#include "app/RunMode.h"
#include "engine/core/THeadlessRun.h"
#include "platform/ProgramModule.h"

#include <QCoreApplication>

#include <cstdio>

#ifdef VANTREL_WITH_JEMALLOC
// jemalloc reads its settings from this when it starts, before main: the memory it takes comes
// in 2 MiB pages where the system allows it (transparent huge pages on request). A check of a
// large mailbox then takes one page fault per 2 MiB of headers instead of one per 4 KiB. All
// threads share one arena, so that each does not start large pages of its own; jemalloc's own
// bookkeeping gets large pages only once it is large itself.
extern "C" {
const char *malloc_conf = "thp:always,metadata_thp:auto,narenas:1";
}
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
