#pragma once

#include <QIcon>
#include <QString>

// An icon by its freedesktop name ("edit-delete", "mail-unread", "view-sort-ascending").
// The desktop's icon theme comes first; on a bare X server or a desktop whose theme lacks the
// name, the Adwaita theme (installed with the program's packages) stands in, and last an icon
// of our own in the resources (":/icons/NAME.svg"). Null only when none of them has it.
QIcon ThemeIcon(const QString &freedesktopName);

// The program's own icon as shipped in the resources; null when the SVG image plugin is absent.
QIcon ProgramIconFromResources();
