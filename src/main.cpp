#include "app/DebugLog.h"
#include "app/ProgramFolders.h"
#include "app/RunMode.h"
#include "cli/THeadlessOptions.h"
#include "cli/THeadlessRun.h"
#include "ui/RunWithWindows.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

namespace
{
void Print(std::FILE *stream, const QString &text)
{
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}
} // namespace

int main(int argc, char **argv)
{
  const QStringList arguments = ProgramArguments(argc, argv);
  // Everything that needs no window is decided before an application object exists: a
  // QApplication without a display ends the process inside Qt.
  const TProgramStart start = ReadProgramStart(arguments);
  switch (start.Kind) {
  case TProgramStart::TKind::Help:
    Print(stdout, UsageText());
    return THeadlessRun::kExitOk;
  case TProgramStart::TKind::Version:
    Print(stdout, QStringLiteral("vantrel %1\n").arg(VersionText()));
    return THeadlessRun::kExitOk;
  case TProgramStart::TKind::BadArguments:
    Print(stderr, QStringLiteral("vantrel: %1\n%2").arg(start.Error, UsageText()));
    return THeadlessRun::kExitBadArguments;
  case TProgramStart::TKind::Headless: {
    // Scripts and tests: the engine alone, with no display and no hand-over to a window.
    EnableDebugLogFromArguments(arguments);
    QCoreApplication app(argc, argv);
    NameApplication();
    return RunHeadless(arguments);
  }
  case TProgramStart::TKind::Window:
    break;
  }
  QString reason;
  if (!WindowDisplayAvailable(arguments, QProcessEnvironment::systemEnvironment(), &reason)) {
    Print(stderr, QStringLiteral("vantrel: %1\n").arg(reason));
    return THeadlessRun::kExitFailed;
  }
  return RunWithWindows(argc, argv);
}
