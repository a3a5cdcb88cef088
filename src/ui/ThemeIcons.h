#pragma once

#include <QIcon>
#include <QString>

// The icon of the desktop theme named by its freedesktop name (e.g. "edit-delete").
QIcon ThemeIcon(const QString &freedesktopName);
