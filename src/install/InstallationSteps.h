#pragma once

#include <QString>
#include <QStringList>

// The installer's and uninstaller's work that needs no window: shortcuts as desktop entries,
// the uninstall registration, the installation log "Install.alg" and working through it.
namespace Installation
{
// Name of the installation folder, the menu group and the uninstall registration.
inline const QString kProgramTitle = QStringLiteral("Holmvane Vantrel");
inline const QString kProgramFileName = QStringLiteral("vantrel");
inline const QString kLogFileName = QStringLiteral("Install.alg");
// The licence agreement, shown before installing and installed beside the program.
inline const QString kLicenseFileName = QStringLiteral("License.txt");
// Log entries of this form name a settings group: "Reg:HKCU\Uninstall\Holmvane Vantrel".
inline const QString kRegistryPrefix = QStringLiteral("Reg:");

// True for an installation by root outside its home folder: the menu entries and the
// registration are then system-wide.
bool SystemWide(const QString &folder);

// The folder proposed when neither "/instdir" nor an earlier installation names one.
QString DefaultFolder();
// A folder chosen with Browse: the program title is appended unless the path holds it.
QString FolderFromBrowse(const QString &chosen);

// The link files for the maker's web site and support written into the installation folder
// ("WebSite.desktop", "Support.desktop"); returns their paths.
QStringList WriteLinkFiles(const QString &folder, const QString &displayTitle);

struct TShortcutChoice {
  bool Desktop = true;
  bool Autostart = false;
  // Off in a copy running with administrator rights for a user: the desktop and autostart
  // entries and the remembered folder belong to that user, who makes them afterwards.
  bool UserShortcuts = true;
};

// Registers the installation for removal and creates the menu group (the program, the web
// site, support, the uninstaller) and the chosen shortcuts; every path and the registration
// go to the log.
void RegisterAndCreateShortcuts(const QString &folder, const QString &displayTitle,
                                const QString &description, const TShortcutChoice &choice,
                                QStringList &log);

// The user's own part of an installation: the desktop entry (renewed when it exists even if
// not chosen), the autostart entry when chosen, and the folder remembered for the next
// installation. Paths written go to the log when one is given.
void CreateUserShortcuts(const QString &folder, const QString &description,
                         const TShortcutChoice &choice, QStringList *log);

// Removes the user's desktop entry when it starts the program in folder: an installation
// with administrator rights leaves it out of its log, as the user made it.
void RemoveUserDesktopEntry(const QString &folder);

// Appends the log's own path and writes it; false when it could not be written.
bool SaveInstallationLog(const QString &folder, QStringList &log);
QStringList LoadInstallationLog(const QString &folder);

// Removes what the log of the folder names: registrations, then files, then the folders
// that are empty. Returns the paths it could not remove.
QStringList WorkThroughInstallLog(const QString &folder);

// The program's settings and data: the data folder and the settings file.
void RemoveSettingsAndData();

// Writes the messages to a new "hvlog*.log" in the temporary folder; returns its path.
QString SaveErrorLog(const QStringList &messages);
} // namespace Installation
