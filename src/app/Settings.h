#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

// The message list font. "List.FontName" absent means the whole default font, whatever the
// other four values hold.
struct TListFont {
  QString FontName = QStringLiteral("Tahoma");
  int Color = 0;   // 0x00BBGGRR
  int CharSet = 1; // 0 to 255
  int Size = 8;    // points
  int Style = 0;   // low byte: 1 bold, 2 italic, 4 underline, 8 strike-out
};

// The general settings, named after their stored values and initialised to their defaults.
struct TSettings {
  int MsgLines = 25;
  bool CheckOnStart = true;
  bool LoadOnStartup = false;
  int Mailboxes = 0;
  TListFont List;
  int WABSync = 3; // 0 before every check, 1 every program start, 2 once per day, 3 never
  int ColumnClicked = 2;
  bool ResortOnAdding = false;
  bool AutoCheck = false;
  int CheckEvery = 600; // seconds
  bool DoNotShowRead = false;
  int NextLines = 30;
  int DecodeText = 0;
  int CheckForUpdateEvery = 7; // days: 7, 14 or 30
  bool EnableNewsPanel = true;
  QString CurrentLanguage;
  bool KeepHistory = false;
  bool MinimizeOnErase = false;
  bool ShowLog = false;
};

// Highlight colours of the message list and the status bar counters; fixed, never stored.
struct TRgb {
  int red;
  int green;
  int blue;
};
inline constexpr TRgb kGoodColor{200, 255, 200};
inline constexpr TRgb kBadColor{255, 200, 200};
inline constexpr TRgb kMarkedColor{225, 225, 225};

// The process-wide settings.
TSettings &Settings();

// Resets every general setting to its default, then takes each stored value that exists and
// has the right type. Never writes.
void LoadSettings();
// Writes every general setting; the five "List." values only when withFont is set, so that
// leaving the program never rewrites a font the user did not change here. Under the settings
// lock, a value this process did not change since it loaded it takes the stored one (another
// process may have changed it), and the account count is never written here: the account
// list owns it. False when nothing could be written (reported to the write-failure handler).
bool SaveSettings(bool withFont);

// True when no mailbox account was ever stored (first start) or the stored count is 0.
bool IsFirstRun();

// A window's placement. The rectangle is the normal (restored) one, whatever the state.
struct TFormPlacement {
  QRect normal;        // valid only when the stored width was above 0
  int windowState = 0; // 0 normal, 1 minimised, 2 maximised
};

// Placement values under names made of the window's name, a point and the value's name
// ("dlgDeletedEmails.Top"); an empty name gives the bare value names ("Top") used by the
// main window.
void SaveFormPlacement(const TFormPlacement &placement, const QString &name, bool withState);
TFormPlacement LoadFormPlacement(const QString &name, bool withState);

// Column widths stored as prefix + index ("Column0", "ProgressColumn3",
// "gDeleted.Column1"). A stored width of 0 or less, or an absent one, reads as 0: keep the
// designed width.
void SaveColumnWidths(const QString &prefix, const QList<int> &widths);
QList<int> LoadColumnWidths(const QString &prefix, int count);

// The message list header's display order as "ColOrder": one 32-bit little-endian column
// index per column. Loading gives an empty list when the value cannot be used: too short,
// or not an order of the columns 0..count-1. Bytes past count columns are ignored.
QByteArray EncodeColumnOrder(const QList<int> &order);
QList<int> DecodeColumnOrder(const QByteArray &value, int count);
void SaveColumnOrder(const QList<int> &order);
QList<int> LoadColumnOrder(int count);

// The lower panel's height when the window is shown: the stored height but at least the
// minimum, and the minimum again when the message list above it would get less than its
// minimum height. listAreaHeight is the height shared by the list, the splitter and the
// panel. Pass -1 for a stored height that is absent.
inline constexpr int kMinimumBottomPanelHeight = 174;
inline constexpr int kMinimumMessageListHeight = 100;
int BottomPanelHeightAtShow(int storedHeight, int listAreaHeight, int splitterHeight);
void SaveBottomPanelHeight(int height);
int LoadBottomPanelHeight(); // -1 when absent

// The options dialog's timed-check interval: a spin value with its unit.
enum class TCheckEveryUnit { Minutes, Hours };
struct TCheckEveryDisplay {
  int value = 0;
  TCheckEveryUnit unit = TCheckEveryUnit::Minutes;
};
// Whole hours show as hours, anything else as whole minutes (rounded down).
TCheckEveryDisplay CheckEveryToDisplay(int seconds);
// Seconds for the spin value; 0 seconds must also switch the timed checks off (the caller
// applies that to "AutoCheck").
int CheckEveryFromDisplay(const TCheckEveryDisplay &display);

// "CheckForUpdateEvery" and the options dialog's item: 0 "Week", 1 "Two Weeks", 2 "Month".
// Stored values other than 7, 14 and 30 show as "Week".
int CheckForUpdateEveryToItem(int days);
int CheckForUpdateEveryFromItem(int item);
