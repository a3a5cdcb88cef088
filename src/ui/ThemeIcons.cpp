#include "ui/ThemeIcons.h"

QIcon ThemeIcon(const QString &freedesktopName)
{
  return QIcon::fromTheme(freedesktopName);
}
