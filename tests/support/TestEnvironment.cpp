#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace TestEnvironment
{

namespace
{
std::unique_ptr<QTemporaryDir> &home()
{
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}

void setFolder(const char *variable, const QString &path)
{
  QDir().mkpath(path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv(variable, QFile::encodeName(path));
}
} // namespace

void isolateHome()
{
  home() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vantrel-test-XXXXXX");
  const QString root = home()->path();
  setFolder("HOME", root);
  setFolder("XDG_CONFIG_HOME", root + "/.config");
  setFolder("XDG_DATA_HOME", root + "/.local/share");
  setFolder("XDG_STATE_HOME", root + "/.local/state");
  setFolder("XDG_CACHE_HOME", root + "/.cache");
  setFolder("XDG_RUNTIME_DIR", root + "/run");
  // The system-wide settings too (an installation run as root registers itself there), so
  // that no test writes to /etc/xdg or reads what another run left in it.
  setFolder("XDG_CONFIG_DIRS", root + "/etc-xdg");
  // No keyring in the unit tests unless a test starts one itself.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
}

QString homeFolder()
{
  return home() ? home()->path() : QString();
}

QString sourceFolder()
{
  return QStringLiteral(VANTREL_TEST_SOURCE_DIR);
}

} // namespace TestEnvironment
