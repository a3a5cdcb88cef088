#include "ui/HelpPages.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// build/src/vantrel sits two folders below the source tree; one more for a nested build folder.
constexpr int kFoldersUp = 3;
} // namespace

QString HelpIndexFile(const QString &programFolder)
{
  const QDir program(programFolder);
  QStringList candidates = {program.filePath(QStringLiteral("help/index.html")),
                            program.filePath(QStringLiteral("../share/vantrel/help/index.html"))};
  QDir up = program;
  for (int i = 0; i < kFoldersUp && up.cdUp(); ++i)
    candidates.append(up.filePath(QStringLiteral("help/index.html")));
  for (const QString &candidate : candidates)
    if (QFileInfo(candidate).isFile())
      return QFileInfo(candidate).canonicalFilePath();
  return QString();
}
