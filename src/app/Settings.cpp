/*
 * Moves the program's settings between memory and the registry store, and keeps window layout
 * values beside them. General values live in one shared TSettings object; a second copy serves as
 * the baseline from the last load or save. LoadSettings fills both, and SaveSettings compares the
 * two with what is stored now, so that this process's own changes are told from those of others.
 * Form placement, column and panel values bypass this pair and go straight to the store. The
 * remaining functions convert stored numbers to displayed units or item numbers and back.
 */
#include "app/Settings.h"

#include "platform/Registry.h"

#include <QtEndian>

#include <algorithm>

namespace
{

// An absent value leaves the argument alone, so the caller's default survives.
void readInt(const Registry &registry, const QString &name, int &value)
{
  qint64 stored = 0;
  if (registry.readNumber(name, stored))
    value = int(stored);
}

// Any non-zero number is true.
void readBool(const Registry &registry, const QString &name, bool &value)
{
  qint64 stored = 0;
  if (registry.readNumber(name, stored))
    value = stored != 0;
}

void readString(const Registry &registry, const QString &name, QString &value)
{
  // A value of another type reads as an empty string, which keeps the default.
  const QString stored = registry.readString(name);
  if (!stored.isEmpty())
    value = stored;
}

void readListFont(const Registry &registry, TListFont &font)
{
  // Starts empty instead of with font.FontName, so that an empty result means no name is stored; a
  // stored colour or size without a name is then ignored as well.
  QString name;
  readString(registry, QStringLiteral("List.FontName"), name);
  if (name.isEmpty())
    return;
  font.FontName = name;
  readInt(registry, QStringLiteral("List.Color"), font.Color);
  readInt(registry, QStringLiteral("List.CharSet"), font.CharSet);
  readInt(registry, QStringLiteral("List.Size"), font.Size);
  readInt(registry, QStringLiteral("List.Style"), font.Style);
}

void writeListFont(Registry &registry, const TListFont &font)
{
  registry.writeString(QStringLiteral("List.FontName"), font.FontName);
  registry.writeNumber(QStringLiteral("List.Color"), font.Color);
  registry.writeNumber(QStringLiteral("List.CharSet"), font.CharSet);
  registry.writeNumber(QStringLiteral("List.Size"), font.Size);
  registry.writeNumber(QStringLiteral("List.Style"), font.Style);
}

// "Main" and "Top" give "Main.Top"; an empty form name gives plain "Top".
QString valueName(const QString &formName, const char *value)
{
  const QString name = QString::fromLatin1(value);
  return formName.isEmpty() ? name : formName + QLatin1Char('.') + name;
}

} // namespace

TSettings &Settings()
{
  // Made on the first call and shared from then on. No lock guards it, so threads must not change
  // it at the same time.
  static TSettings settings;
  return settings;
}

namespace
{

// The general values as stored, over the defaults.
TSettings readSettings(const Registry &registry)
{
  // Starts from the member defaults. A new setting needs an entry here, in takeNewerStored and in
  // SaveSettings; left out of takeNewerStored, this process's old value would be written over
  // another's change.
  TSettings s;
  readInt(registry, QStringLiteral("MsgLines"), s.MsgLines);
  readBool(registry, QStringLiteral("CheckOnStart"), s.CheckOnStart);
  readBool(registry, QStringLiteral("LoadOnStartup"), s.LoadOnStartup);
  readInt(registry, QStringLiteral("Mailboxes"), s.Mailboxes);
  readListFont(registry, s.List);
  readInt(registry, QStringLiteral("WABSync"), s.WABSync);
  readInt(registry, QStringLiteral("ColumnClicked"), s.ColumnClicked);
  readBool(registry, QStringLiteral("ResortOnAdding"), s.ResortOnAdding);
  readBool(registry, QStringLiteral("AutoCheck"), s.AutoCheck);
  readInt(registry, QStringLiteral("CheckEvery"), s.CheckEvery);
  readBool(registry, QStringLiteral("DoNotShowRead"), s.DoNotShowRead);
  readInt(registry, QStringLiteral("NextLines"), s.NextLines);
  readInt(registry, QStringLiteral("DecodeText"), s.DecodeText);
  readInt(registry, QStringLiteral("CheckForUpdateEvery"), s.CheckForUpdateEvery);
  readBool(registry, QStringLiteral("EnableNewsPanel"), s.EnableNewsPanel);
  readString(registry, QStringLiteral("CurrentLanguage"), s.CurrentLanguage);
  readBool(registry, QStringLiteral("KeepHistory"), s.KeepHistory);
  readBool(registry, QStringLiteral("MinimizeOnErase"), s.MinimizeOnErase);
  readBool(registry, QStringLiteral("ShowLog"), s.ShowLog);
  return s;
}

// The values as this process last read them, to tell its own changes from those another
// process stored meanwhile.
TSettings &loadedSettings()
{
  static TSettings loaded;
  return loaded;
}

// A value this process left as it read it takes what is stored now, so that a save never
// puts back an older value over another process's change.
template <typename T> void keepNewer(T &ours, const T &loaded, const T &stored)
{
  // With 600 loaded and 900 stored by another process, an untouched 600 becomes 900, while an own
  // change to 300 stays 300. When both sides changed a value, this process wins.
  if (ours == loaded)
    ours = stored;
}

// Mailboxes is not merged here because SaveSettings takes its stored value in any case. The font
// goes member by member, so a new size here and a new colour from elsewhere both survive.
void takeNewerStored(TSettings &s, const TSettings &loaded, const TSettings &stored)
{
  keepNewer(s.MsgLines, loaded.MsgLines, stored.MsgLines);
  keepNewer(s.CheckOnStart, loaded.CheckOnStart, stored.CheckOnStart);
  keepNewer(s.LoadOnStartup, loaded.LoadOnStartup, stored.LoadOnStartup);
  keepNewer(s.List.FontName, loaded.List.FontName, stored.List.FontName);
  keepNewer(s.List.Color, loaded.List.Color, stored.List.Color);
  keepNewer(s.List.CharSet, loaded.List.CharSet, stored.List.CharSet);
  keepNewer(s.List.Size, loaded.List.Size, stored.List.Size);
  keepNewer(s.List.Style, loaded.List.Style, stored.List.Style);
  keepNewer(s.WABSync, loaded.WABSync, stored.WABSync);
  keepNewer(s.ColumnClicked, loaded.ColumnClicked, stored.ColumnClicked);
  keepNewer(s.ResortOnAdding, loaded.ResortOnAdding, stored.ResortOnAdding);
  keepNewer(s.AutoCheck, loaded.AutoCheck, stored.AutoCheck);
  keepNewer(s.CheckEvery, loaded.CheckEvery, stored.CheckEvery);
  keepNewer(s.DoNotShowRead, loaded.DoNotShowRead, stored.DoNotShowRead);
  keepNewer(s.NextLines, loaded.NextLines, stored.NextLines);
  keepNewer(s.DecodeText, loaded.DecodeText, stored.DecodeText);
  keepNewer(s.CheckForUpdateEvery, loaded.CheckForUpdateEvery, stored.CheckForUpdateEvery);
  keepNewer(s.EnableNewsPanel, loaded.EnableNewsPanel, stored.EnableNewsPanel);
  keepNewer(s.CurrentLanguage, loaded.CurrentLanguage, stored.CurrentLanguage);
  keepNewer(s.KeepHistory, loaded.KeepHistory, stored.KeepHistory);
  keepNewer(s.MinimizeOnErase, loaded.MinimizeOnErase, stored.MinimizeOnErase);
  keepNewer(s.ShowLog, loaded.ShowLog, stored.ShowLog);
}

} // namespace

void LoadSettings()
{
  Settings() = readSettings(Registry());
  // The baseline for SaveSettings. Unsaved changes in Settings are lost by a load.
  loadedSettings() = Settings();
}

bool SaveSettings(bool withFont)
{
  // Another process (a script adding an account, say) may have written since the load.
  const SettingsLock lock;
  if (!lock.isLocked()) {
    Registry::reportWriteFailure(lock.errorText());
    return false;
  }
  Registry registry;
  TSettings &s = Settings();
  // Read after the lock is held, so that another process using it cannot store a change between
  // this read and the sync.
  const TSettings stored = readSettings(registry);
  takeNewerStored(s, loadedSettings(), stored);
  // The account count belongs to the account list, which is saved with it.
  s.Mailboxes = stored.Mailboxes;
  registry.writeNumber(QStringLiteral("MsgLines"), s.MsgLines);
  registry.writeNumber(QStringLiteral("CheckOnStart"), s.CheckOnStart);
  registry.writeNumber(QStringLiteral("LoadOnStartup"), s.LoadOnStartup);
  if (withFont)
    writeListFont(registry, s.List);
  registry.writeNumber(QStringLiteral("WABSync"), s.WABSync);
  registry.writeNumber(QStringLiteral("ColumnClicked"), s.ColumnClicked);
  registry.writeNumber(QStringLiteral("ResortOnAdding"), s.ResortOnAdding);
  registry.writeNumber(QStringLiteral("AutoCheck"), s.AutoCheck);
  registry.writeNumber(QStringLiteral("CheckEvery"), s.CheckEvery);
  registry.writeNumber(QStringLiteral("DoNotShowRead"), s.DoNotShowRead);
  registry.writeNumber(QStringLiteral("NextLines"), s.NextLines);
  registry.writeNumber(QStringLiteral("DecodeText"), s.DecodeText);
  registry.writeNumber(QStringLiteral("CheckForUpdateEvery"), s.CheckForUpdateEvery);
  registry.writeNumber(QStringLiteral("EnableNewsPanel"), s.EnableNewsPanel);
  registry.writeString(QStringLiteral("CurrentLanguage"), s.CurrentLanguage);
  registry.writeNumber(QStringLiteral("KeepHistory"), s.KeepHistory);
  registry.writeNumber(QStringLiteral("MinimizeOnErase"), s.MinimizeOnErase);
  registry.writeNumber(QStringLiteral("ShowLog"), s.ShowLog);
  if (!registry.sync())
    return false;
  loadedSettings() = s;
  // The font was not written, so its baseline must be the stored one. With size 8 stored and 10 in
  // memory, the next save with the font still sees 10 as an own change; a baseline of 10 would let
  // the stored 8 replace it.
  if (!withFont)
    loadedSettings().List = stored.List;
  return true;
}

// The account count is one value: a settings file is case-sensitive, so the first-run test
// reads the same name that the settings and the accounts write.
bool IsFirstRun()
{
  // Reads the store and not Settings(), so it does not depend on LoadSettings having run. A stored
  // count of 0 is a first run too.
  return Registry().readNumber(QStringLiteral("Mailboxes")) <= 0;
}

void SaveFormPlacement(const TFormPlacement &placement, const QString &name, bool withState)
{
  Registry registry;
  registry.writeNumber(valueName(name, "Top"), placement.normal.top());
  registry.writeNumber(valueName(name, "Left"), placement.normal.left());
  registry.writeNumber(valueName(name, "Width"), placement.normal.width());
  registry.writeNumber(valueName(name, "Height"), placement.normal.height());
  if (withState)
    registry.writeNumber(valueName(name, "WindowState"), placement.windowState);
  registry.sync();
}

TFormPlacement LoadFormPlacement(const QString &name, bool withState)
{
  const Registry registry;
  TFormPlacement placement;
  // Width marks whether a placement was stored: at 0 or less the rectangle is left as constructed
  // and the other three values are not read.
  const qint64 width = registry.readNumber(valueName(name, "Width"));
  if (width > 0) {
    qint64 top = 0, left = 0, height = 0;
    registry.readNumber(valueName(name, "Top"), top);
    registry.readNumber(valueName(name, "Left"), left);
    registry.readNumber(valueName(name, "Height"), height);
    placement.normal = QRect(int(left), int(top), int(width), int(std::max<qint64>(height, 0)));
  }
  if (withState) {
    const qint64 state = registry.readNumber(valueName(name, "WindowState"));
    placement.windowState = (state == 1 || state == 2) ? int(state) : 0;
  }
  return placement;
}

void SaveColumnWidths(const QString &prefix, const QList<int> &widths)
{
  Registry registry;
  // One value per column, with the index added to the prefix. Entries beyond a shorter list stay
  // in the store.
  for (int i = 0; i < widths.size(); ++i)
    registry.writeNumber(prefix + QString::number(i), widths.at(i));
  registry.sync();
}

QList<int> LoadColumnWidths(const QString &prefix, int count)
{
  const Registry registry;
  QList<int> widths;
  for (int i = 0; i < count; ++i)
    widths.append(int(std::max<qint64>(registry.readNumber(prefix + QString::number(i)), 0)));
  return widths;
}

QByteArray EncodeColumnOrder(const QList<int> &order)
{
  // Four bytes per column, low byte first whatever the machine: {2, 0, 1} gives 02 00 00 00 00 00
  // 00 00 01 00 00 00.
  QByteArray value(order.size() * 4, '\0');
  for (int i = 0; i < order.size(); ++i)
    qToLittleEndian<qint32>(order.at(i), value.data() + i * 4);
  return value;
}

QList<int> DecodeColumnOrder(const QByteArray &value, int count)
{
  // A longer value passes and its tail is ignored.
  if (count <= 0 || value.size() < count * 4)
    return {};
  QList<int> order;
  QList<bool> seen(count, false);
  for (int i = 0; i < count; ++i) {
    const qint32 column = qFromLittleEndian<qint32>(value.constData() + i * 4);
    // A header given an index twice or out of range would lose a column.
    if (column < 0 || column >= count || seen.at(column))
      return {};
    seen[column] = true;
    order.append(column);
  }
  // As many different indexes as columns, all in range, mean that each column occurs once. For
  // three columns {2, 0, 1} gets here, while {0, 2, 2} is refused at its last entry.
  return order;
}

void SaveColumnOrder(const QList<int> &order)
{
  Registry registry;
  registry.writeBinary(QStringLiteral("ColOrder"), EncodeColumnOrder(order));
  registry.sync();
}

QList<int> LoadColumnOrder(int count)
{
  return DecodeColumnOrder(Registry().readBinary(QStringLiteral("ColOrder")), count);
}

int BottomPanelHeightAtShow(int storedHeight, int listAreaHeight, int splitterHeight)
{
  const int height = std::max(storedHeight, kMinimumBottomPanelHeight);
  // With a list area of 500, a splitter of 5 and a panel of 200, the list would get 295. If that
  // is below its minimum, the panel drops to its own minimum, not just as far as needed.
  if (listAreaHeight - splitterHeight - height < kMinimumMessageListHeight)
    return kMinimumBottomPanelHeight;
  return height;
}

void SaveBottomPanelHeight(int height)
{
  Registry registry;
  registry.writeNumber(QStringLiteral("BottomPanelHeight"), height);
  registry.sync();
}

int LoadBottomPanelHeight()
{
  return int(Registry().readNumber(QStringLiteral("BottomPanelHeight")));
}

TCheckEveryDisplay CheckEveryToDisplay(int seconds)
{
  // 7200 shows as 2 hours and 5400 as 90 minutes. The division drops left-over seconds, so 90
  // shows as 1 minute, which CheckEveryFromDisplay turns into 60.
  if (seconds % 3600 == 0)
    return {seconds / 3600, TCheckEveryUnit::Hours};
  return {seconds / 60, TCheckEveryUnit::Minutes};
}

int CheckEveryFromDisplay(const TCheckEveryDisplay &display)
{
  return display.value * (display.unit == TCheckEveryUnit::Hours ? 3600 : 60);
}

int CheckForUpdateEveryToItem(int days)
{
  switch (days) {
  case 14:
    return 1;
  case 30:
    return 2;
  // Covers 7 days and any number without an item of its own: 10 becomes item 0, which
  // CheckForUpdateEveryFromItem turns into 7.
  default:
    return 0;
  }
}

int CheckForUpdateEveryFromItem(int item)
{
  switch (item) {
  case 1:
    return 14;
  case 2:
    return 30;
  default:
    return 7;
  }
}
