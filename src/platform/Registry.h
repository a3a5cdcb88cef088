#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Raw access to the program's settings key. On Linux the key is the INI file
// ~/.config/Holmvane/Vantrel.conf (QSettings, organisation "Holmvane", application
// "Vantrel"); subkeys are groups and are addressed with "/" in value paths ("1/Name").
//
// Reads never fail: an absent value, or one stored with another type than asked for, reads as
// absent (empty string, -1, empty binary).
class Registry
{
public:
  enum class Scope { User, System };

  explicit Registry(Scope scope = Scope::User);
  ~Registry();
  Registry(const Registry &) = delete;
  Registry &operator=(const Registry &) = delete;

  bool exists(const QString &path) const;
  QString readString(const QString &path) const;
  // A 32-bit number; -1 when absent or not a number.
  qint64 readNumber(const QString &path) const;
  // Like readNumber, but tells absence apart from a stored -1.
  bool readNumber(const QString &path, qint64 &value) const;
  QByteArray readBinary(const QString &path) const;
  bool readBinary(const QString &path, QByteArray &value) const;

  void writeString(const QString &path, const QString &value);
  void writeNumber(const QString &path, qint64 value);
  void writeBinary(const QString &path, const QByteArray &value);
  void remove(const QString &path);

  QStringList subkeys(const QString &group = QString()) const;
  void deleteSubkey(const QString &group);

  // Writes pending changes to disk and keeps the file readable by its owner only (it may
  // hold an encoded password). False when the file could not be written (read-only, a folder,
  // the disk full, another owner); the write-failure handler hears of it too.
  bool sync();
  QString fileName() const;
  bool isWritable() const;
  // Why the last sync failed, for the user.
  QString writeErrorText() const;

  // The user's settings file, without opening it.
  static QString userFileName();

  // Hears of every failed sync of the user's settings, so that no save fails unseen; the
  // window shows them. An empty handler drops them.
  using WriteFailureHandler = std::function<void(const QString &text)>;
  static void setWriteFailureHandler(WriteFailureHandler handler);
  static void reportWriteFailure(const QString &text);

private:
  void written(const QString &path);
  bool fileHoldsWrittenValues() const;

  std::unique_ptr<QSettings> m_settings;
  bool m_userScope = true;
  QStringList m_written; // the value paths written through this object, checked after a sync
};

// Serialises every read-modify-write of the user's settings between processes (and between
// the window's saves and a script run at the same time): take it before the Registry that
// reads the values to change, keep it until that Registry has synced. A lock file beside the
// settings file; one left by a process that died is taken over.
class SettingsLock
{
public:
  // Long enough for runs queued behind one that waits for a keyring to time out.
  static constexpr int DefaultTimeoutMs = 120000;
  explicit SettingsLock(int timeoutMs = DefaultTimeoutMs);
  ~SettingsLock();
  SettingsLock(const SettingsLock &) = delete;
  SettingsLock &operator=(const SettingsLock &) = delete;

  bool isLocked() const { return m_locked; }
  // Why the lock could not be taken, for the user.
  QString errorText() const;

private:
  QLockFile m_lock;
  bool m_locked = false;
};
