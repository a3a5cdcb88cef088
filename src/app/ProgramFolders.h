#pragma once

#include <QString>

// Folder of the running executable, without a trailing "/".
QString ProgramFolder();
// The per-user data folder, holding "Data/" and "Rules/", always ending in "/" unless taken
// from a stored "AppDataPath", which is used exactly as stored. A resolved folder is written
// back to "AppDataPath".
QString ApplicationDataFolder();
// Major and minor version joined by a point ("1.0").
QString VersionText();
// "Vantrel " + version + " " + the version comment (empty in this build).
QString ProgramTitleText();
// The main window's caption and tray hint once shown: "Holmvane Vantrel " + version.
QString MainWindowCaption();
