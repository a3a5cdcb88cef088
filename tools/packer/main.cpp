// vantrel-pack OUTPUT PROGRAM [NAME=FILE]...
// Writes OUTPUT: PROGRAM with a payload of the given files behind it, each stored under NAME
// ("\" between folders), followed by the patch record. OUTPUT is made executable.
#include "PayloadWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace
{
int Fail(const QString &text)
{
  std::fprintf(stderr, "vantrel-pack: %s\n", qPrintable(text));
  return 1;
}

// Leaves data untouched when the file cannot be opened.
bool ReadFile(const QString &path, QByteArray &data)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  data = file.readAll();
  return true;
}
} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() < 3)
    return Fail(QStringLiteral("usage: vantrel-pack OUTPUT PROGRAM [NAME=FILE]..."));
  QByteArray program;
  if (!ReadFile(arguments.at(2), program))
    return Fail(QStringLiteral("cannot read %1").arg(arguments.at(2)));
  QList<TPayloadFile> files;
  for (qsizetype i = 3; i < arguments.size(); ++i) {
    // Only the first "=" separates the two parts: "a=b=c" gives the name "a" and the path "b=c".
    const QString name = arguments.at(i).section(QLatin1Char('='), 0, 0);
    const QString path = arguments.at(i).section(QLatin1Char('='), 1);
    TPayloadFile file{name, {}};
    // The length is checked in Latin-1 bytes, the form stored in the header, because EntryHeader
    // would silently cut a longer name.
    if (name.isEmpty() || !Payload::RelativeEntryPath(name) ||
        name.toLatin1().size() > Payload::kMaxNameLength)
      return Fail(QStringLiteral("bad entry name in %1").arg(arguments.at(i)));
    if (!ReadFile(path, file.Data))
      return Fail(QStringLiteral("cannot read %1").arg(path));
    files.append(file);
  }
  // QSaveFile writes to a temporary file and replaces OUTPUT only on commit, so a failed write
  // leaves an existing OUTPUT as it was.
  QSaveFile out(arguments.at(1));
  if (!out.open(QIODevice::WriteOnly) || out.write(BuildSetupFile(program, files)) < 0 ||
      !out.commit())
    return Fail(QStringLiteral("cannot write %1").arg(arguments.at(1)));
  // Done after commit, when the finished file stands under its final name. The execute bits are
  // added to the permissions it already has.
  QFile::setPermissions(arguments.at(1), QFile::permissions(arguments.at(1)) |
                                             QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                             QFileDevice::ExeOther);
  return 0;
}
