#pragma once

#include <QString>

// "Load program when you log in" is the XDG autostart entry
// ~/.config/autostart/Vantrel.desktop: the option is on exactly when that file exists.

QString StartupShortcutPath();
bool StartupShortcutExists();
// Writes the entry starting targetPath (every "%20" in it read as a blank) in its own folder.
// Creates the autostart folder when missing. False when the file could not be written.
bool CreateStartupShortcut(const QString &targetPath);
bool DeleteStartupShortcut();
