#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace
{
const QString kOrganisation = QStringLiteral("Holmvane");
const QString kApplication = QStringLiteral("Vantrel");

Registry::WriteFailureHandler &writeFailureHandler()
{
  static Registry::WriteFailureHandler handler;
  return handler;
}

QString lockFileName()
{
  return Registry::userFileName() + QStringLiteral(".update.lock");
}

bool isStringLike(const QVariant &value)
{
  return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList;
}
} // namespace

Registry::Registry(Scope scope)
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat,
                                             scope == Scope::User ? QSettings::UserScope
                                                                  : QSettings::SystemScope,
                                             kOrganisation, kApplication)),
      m_userScope(scope == Scope::User)
{
  // The file may hold an encoded password. Create it readable by its owner only before
  // anything is written: the settings are saved through a temporary file that keeps the
  // permissions of the file it replaces, so no copy is ever readable by others.
  const QString file = m_settings->fileName();
  if (scope == Scope::User && !QFileInfo::exists(file)) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile created(file);
    if (created.open(QIODevice::WriteOnly))
      created.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
}

Registry::~Registry() = default;

bool Registry::exists(const QString &path) const
{
  return m_settings->contains(path);
}

QString Registry::readString(const QString &path) const
{
  const QVariant value = m_settings->value(path);
  if (value.typeId() == QMetaType::QStringList) // an unquoted value with commas in INI files
    return value.toStringList().join(QLatin1Char(','));
  if (!isStringLike(value))
    return QString();
  return value.toString();
}

bool Registry::readNumber(const QString &path, qint64 &value) const
{
  const QVariant stored = m_settings->value(path);
  if (!stored.isValid())
    return false;
  if (stored.typeId() == QMetaType::Int || stored.typeId() == QMetaType::LongLong ||
      stored.typeId() == QMetaType::UInt) {
    value = stored.toLongLong();
    return true;
  }
  if (stored.typeId() != QMetaType::QString)
    return false;
  bool ok = false;
  const qint64 number = stored.toString().trimmed().toLongLong(&ok);
  // Numbers are 32-bit values; anything else was not written as a number.
  if (!ok || number < -2147483648LL || number > 4294967295LL)
    return false;
  value = number;
  return true;
}

qint64 Registry::readNumber(const QString &path) const
{
  qint64 value = -1;
  return readNumber(path, value) ? value : -1;
}

bool Registry::readBinary(const QString &path, QByteArray &value) const
{
  const QVariant stored = m_settings->value(path);
  if (stored.typeId() != QMetaType::QByteArray)
    return false;
  value = stored.toByteArray();
  return true;
}

QByteArray Registry::readBinary(const QString &path) const
{
  QByteArray value;
  readBinary(path, value);
  return value;
}

void Registry::writeString(const QString &path, const QString &value)
{
  m_settings->setValue(path, value);
  written(path);
}

void Registry::writeNumber(const QString &path, qint64 value)
{
  m_settings->setValue(path, value);
  written(path);
}

void Registry::writeBinary(const QString &path, const QByteArray &value)
{
  m_settings->setValue(path, value);
  written(path);
}

void Registry::remove(const QString &path)
{
  m_settings->remove(path);
  const QString below = path + QLatin1Char('/');
  m_written.removeIf([&](const QString &name) {
    return path.isEmpty() || name == path || name.startsWith(below);
  });
}

void Registry::written(const QString &path)
{
  if (!m_written.contains(path))
    m_written.append(path);
}

// A write that stops short (a full disk, a file size limit) is not an error to QSettings: it
// reports success over a cut file. So the file is read back: it must end with a line end (QSettings
// ends every value's line) and hold every value written through this object.
bool Registry::fileHoldsWrittenValues() const
{
  if (m_written.isEmpty() || m_settings->format() != QSettings::NativeFormat)
    return true;
  QFile file(m_settings->fileName());
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = file.readAll();
  if (!text.endsWith('\n'))
    return false;
  QSet<QString> present;
  QString group;
  for (const QByteArray &rawLine : text.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith('[') && line.endsWith(']')) {
      group = QString::fromUtf8(line.mid(1, line.size() - 2));
      if (group == QLatin1String("General"))
        group.clear();
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals > 0) {
      // Deeper levels of a group are written with backslashes.
      const QString key = QString::fromUtf8(line.left(equals).trimmed())
                              .replace(QLatin1Char('\\'), QLatin1Char('/'));
      present.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key);
    }
  }
  // Names with other characters are written escaped; the line end above covers them.
  const auto plain = [](const QString &path) {
    return std::all_of(path.begin(), path.end(), [](QChar c) {
      return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('.') ||
             c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('/');
    });
  };
  return std::all_of(m_written.begin(), m_written.end(),
                     [&](const QString &path) { return !plain(path) || present.contains(path); });
}

QStringList Registry::subkeys(const QString &group) const
{
  if (!group.isEmpty())
    m_settings->beginGroup(group);
  QStringList keys = m_settings->childGroups();
  if (!group.isEmpty())
    m_settings->endGroup();
  return keys;
}

void Registry::deleteSubkey(const QString &group)
{
  if (!group.isEmpty())
    m_settings->remove(group);
}

bool Registry::sync()
{
  m_settings->sync();
  const QString file = m_settings->fileName();
  // Only bits for others go: a file its owner made read-only stays read-only.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  if (QFileInfo(file).isFile() && (QFile::permissions(file) & others))
    QFile::setPermissions(file, QFile::permissions(file) &
                                    (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // QSettings skips writing a file it may not write and then reports no error when nothing
  // was changed through it; a save that wrote nothing to a read-only file still failed.
  const bool written = m_settings->status() == QSettings::NoError && m_settings->isWritable() &&
                       fileHoldsWrittenValues();
  if (!written && m_userScope)
    reportWriteFailure(writeErrorText());
  return written;
}

QString Registry::writeErrorText() const
{
  const QString file = m_settings->fileName();
  const QFileInfo info(file);
  QString reason;
  if (info.isDir())
    reason = QStringLiteral("it is a folder");
  else if (info.exists() && !info.isWritable())
    reason = QStringLiteral("it may not be written");
  else if (!QFileInfo(info.absolutePath()).isWritable())
    reason = QStringLiteral("its folder may not be written");
  else
    reason = QStringLiteral("the disk may be full");
  return QStringLiteral("cannot write the settings file ") + file + QStringLiteral(" (") + reason +
         QLatin1Char(')');
}

QString Registry::userFileName()
{
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication)
      .fileName();
}

void Registry::setWriteFailureHandler(WriteFailureHandler handler)
{
  writeFailureHandler() = std::move(handler);
}

void Registry::reportWriteFailure(const QString &text)
{
  if (writeFailureHandler())
    writeFailureHandler()(text);
}

SettingsLock::SettingsLock(int timeoutMs) : m_lock(lockFileName())
{
  QDir().mkpath(QFileInfo(m_lock.fileName()).absolutePath());
  m_locked = m_lock.tryLock(timeoutMs);
}

SettingsLock::~SettingsLock() = default;

QString SettingsLock::errorText() const
{
  QString reason;
  switch (m_lock.error()) {
  case QLockFile::LockFailedError:
    reason = QStringLiteral("another process holds it");
    break;
  case QLockFile::PermissionError:
    reason = QStringLiteral("its folder may not be written");
    break;
  default:
    reason = QStringLiteral("unknown error");
    break;
  }
  return QStringLiteral("cannot lock the settings file ") + lockFileName() + QStringLiteral(" (") +
         reason + QLatin1Char(')');
}

QString Registry::fileName() const
{
  return m_settings->fileName();
}

bool Registry::isWritable() const
{
  return m_settings->isWritable();
}
