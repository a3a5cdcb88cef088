#include "intl/LanguageList.h"

#include "intl/LanguageFile.h"

#include <QDir>
#include <QFile>

namespace
{

// The rest of the first line that begins with "language=" in any letter case.
bool readLanguageName(const QString &path, QString &name)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  static const QByteArray key = "language=";
  while (!file.atEnd()) {
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
      line.chop(1);
    if (line.size() >= key.size() && line.left(key.size()).toLower() == key) {
      // Language files are 8-bit text in their own code page; the name is read as Latin-1
      // until the language file reader knows the charset.
      name = QString::fromLatin1(line.mid(key.size()));
      return true;
    }
  }
  return false;
}

} // namespace

TLanguageList ListLanguages(const QString &folder, const QString &current)
{
  // No language chosen means the built-in English texts: the English file's item is theirs.
  const QString currentLanguage = current.isEmpty() ? QStringLiteral("vt_en.int") : current;
  TLanguageList list;
  const QStringList files =
      QDir(folder).entryList({QStringLiteral("vt_*.int")}, QDir::Files, QDir::Name);
  for (const QString &file : files) {
    QString name;
    if (!readLanguageName(QDir(folder).filePath(file), name))
      continue;
    list.Items.append({name, file});
    if (file.compare(currentLanguage, Qt::CaseInsensitive) == 0)
      list.Selected = int(list.Items.size()) - 1;
  }
  if (list.Items.isEmpty())
    list.Items.append({QStringLiteral("English"), QStringLiteral("vt_en.int")});
  for (int i = 0; i < list.Items.size(); ++i)
    if (list.Items.at(i).File == currentLanguage)
      list.Selected = i;
  if (list.Selected < 0)
    list.Selected = 0;
  return list;
}

namespace
{

// The "Language" value of the header section, read as an INI file would be.
QString HeaderLanguage(const QString &path)
{
  QStringList lines;
  if (!ReadLanguageFile(path, lines))
    return QString();
  bool inHeader = false;
  for (const QString &line : std::as_const(lines)) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
      inHeader = trimmed == QStringLiteral("[Intl File 4.0]");
      continue;
    }
    if (!inHeader)
      continue;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals > 0 && trimmed.left(equals).trimmed().compare(QStringLiteral("Language"),
                                                             Qt::CaseInsensitive) == 0)
      return trimmed.mid(equals + 1).trimmed();
  }
  return QString();
}

} // namespace

QStringList ListInstallerLanguages(const QString &folder)
{
  QStringList list;
  const QStringList files = QDir(folder).entryList({QStringLiteral("vt_*.int")}, QDir::Files);
  for (const QString &file : files) {
    QString name = HeaderLanguage(QDir(folder).filePath(file));
    if (name.isEmpty() || name == QStringLiteral("&"))
      continue;
    name.remove(QLatin1Char('&'));
    const QString entry = name + QLatin1Char('=') + file;
    if (!list.contains(entry))
      list.append(entry);
  }
  list.sort();
  if (list.isEmpty())
    list.append(QStringLiteral("English=vt_en.int"));
  return list;
}
