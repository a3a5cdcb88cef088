#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
const QString kOrganisation = QStringLiteral("Holmvane");
const QString kApplication = QStringLiteral("Vantrel");

bool isStringLike(const QVariant &value)
{
  return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QStringList;
}
} // namespace

Registry::Registry(Scope scope)
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat,
                                             scope == Scope::User ? QSettings::UserScope
                                                                  : QSettings::SystemScope,
                                             kOrganisation, kApplication))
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
}

void Registry::writeNumber(const QString &path, qint64 value)
{
  m_settings->setValue(path, value);
}

void Registry::writeBinary(const QString &path, const QByteArray &value)
{
  m_settings->setValue(path, value);
}

void Registry::remove(const QString &path)
{
  m_settings->remove(path);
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
  if (QFileInfo::exists(file))
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  return m_settings->status() == QSettings::NoError;
}

QString Registry::fileName() const
{
  return m_settings->fileName();
}

bool Registry::isWritable() const
{
  return m_settings->isWritable();
}
