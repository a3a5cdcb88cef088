#include "ui/ThemeIcons.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

// Resources of a static library must be registered by hand; outside any namespace.
static void initIconResources()
{
  Q_INIT_RESOURCE(Icons);
}

namespace
{

// The theme that stands in where the desktop names none (a bare X server, the offscreen
// platform) or where the named one lacks an icon; its legacy icons are plain PNG files.
const QString kFallbackTheme = QStringLiteral("Adwaita");

void prepareIcons()
{
  static const bool prepared = [] {
    initIconResources();
    // Some platforms (offscreen, a bare X server) search only the resources for themes.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory))
      if (!paths.contains(folder))
        paths.append(folder);
    QIcon::setThemeSearchPaths(paths);
    // Qt falls back to "hicolor" alone, which holds application icons but no action icons.
    if (QIcon::fallbackThemeName().isEmpty() ||
        QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
      QIcon::setFallbackThemeName(kFallbackTheme);
    if (QIcon::themeName().isEmpty())
      QIcon::setThemeName(kFallbackTheme);
    return true;
  }();
  Q_UNUSED(prepared);
}

} // namespace

QIcon ThemeIcon(const QString &freedesktopName)
{
  prepareIcons();
  if (QIcon::hasThemeIcon(freedesktopName))
    return QIcon::fromTheme(freedesktopName);
  const QString own = QStringLiteral(":/icons/") + freedesktopName + QStringLiteral(".svg");
  if (QFile::exists(own))
    return QIcon(own);
  return QIcon();
}

QIcon ProgramIconFromResources()
{
  prepareIcons();
  QIcon icon(QStringLiteral(":/icons/vantrel.svg"));
  return icon.pixmap(32).isNull() ? QIcon() : icon;
}
