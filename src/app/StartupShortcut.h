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

// Desktop entry text helpers, for every .desktop file the program writes.
// A value: backslashes and line breaks are escapes there.
QString DesktopEntryValue(const QString &text);
// One quoted argument of an Exec line. Quoting keeps blanks in the path; the characters the
// launcher's shell-like parser treats specially are escaped, and "%" is doubled because the
// launcher expands field codes.
QString DesktopExecArgument(const QString &path);
