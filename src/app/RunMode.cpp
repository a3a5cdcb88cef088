/*
 * Decides what role the process takes and whether it can show a window, working from values passed
 * in, so that both can be settled before an application object exists. The facts go through a
 * fixed order of tests in which the first match wins. Closing a running instance and handing over
 * to it share one condition, so the two decisions cannot drift apart.
 */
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
  // Tested before the hand-over: an installer goes on although another instance runs, and for the
  // same facts ShouldCloseRunningInstance is true unless the first argument is "/UnInstall".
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

bool WindowDisplayAvailable(const QStringList &arguments, const QProcessEnvironment &environment,
                            QString *reason)
{
  QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
  // Overrides the environment; the last option with a value after it wins.
  for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
    if (arguments.at(i) == QLatin1String("-platform") ||
        arguments.at(i) == QLatin1String("--platform"))
      platforms = arguments.at(i + 1);
  const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
  const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
  // Qt tries the platforms of a list such as "wayland;xcb" in turn; each may carry options
  // after a colon.
  const QStringList names = platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // One usable entry is enough: "xcb;offscreen" passes without DISPLAY because of its second name.
  for (const QString &entry : names) {
    const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb")) {
      if (x11)
        return true;
    } else if (name.startsWith(QLatin1String("wayland"))) {
      if (wayland)
        return true;
    } else {
      return true; // offscreen, vnc, eglfs, ...: their own way to show a window
    }
  }
  // The desktop's display counts only when no platform was named: "xcb" with nothing but
  // WAYLAND_DISPLAY set is refused.
  if (names.isEmpty() && (x11 || wayland))
    return true;
  if (reason)
    *reason = names.isEmpty() ? QStringLiteral("no display for the window: neither DISPLAY nor "
                                               "WAYLAND_DISPLAY is set (--check runs without one)")
                              : QStringLiteral("no display for the window on the platform \"%1\" "
                                               "(--check runs without one)")
                                    .arg(platforms);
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
