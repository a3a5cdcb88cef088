#pragma once

#include <QString>

// Folder of the running executable, without a trailing "/".
QString ProgramFolder();
// The folder of the language files ("vt_*.int"): the program's folder when they are there (an
// installation by the setup file, a build), else the installed data folder
// (../share/vantrel/lang beside bin/).
QString LanguageFolder();
// The per-user data folder, holding "Data/" and "Rules/", always ending in "/" unless taken
// from a stored "AppDataPath", which is used exactly as stored. A resolved folder is written
// back to "AppDataPath".
QString ApplicationDataFolder();
// Creates the folder and its missing parents for this user alone (0700, whatever the umask)
// and takes the folder itself back to 0700 when it exists already: it holds the tables and
// the rules, which are nobody else's business. False when it cannot be made.
bool MakePrivateFolder(const QString &path);
// Creates an empty file readable and writable by this user alone (0600, whatever the umask),
// or takes an existing one back to 0600. False when it can be neither made nor changed.
bool MakePrivateFile(const QString &path);
// Major and minor version joined by a point ("1.0").
QString VersionText();
// "Vantrel " + version + " " + the version comment (empty in this build).
QString ProgramTitleText();
// The main window's caption and tray hint once shown: "Holmvane Vantrel " + version.
QString MainWindowCaption();
