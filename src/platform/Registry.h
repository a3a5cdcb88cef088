#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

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
  // hold an encoded password).
  bool sync();
  QString fileName() const;
  bool isWritable() const;

private:
  std::unique_ptr<QSettings> m_settings;
};
