/*
 * Finds the help's start page by listing candidate paths in order of preference and taking the
 * first that is a file. Topic pages are then resolved relative to that start page, so the choice
 * of folder and language made there also decides where a topic is looked for.
 */
#include "ui/HelpPages.h"

#include "app/ProgramFolders.h"
#include "app/Settings.h"
#include "intl/LanguageFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace
{
// build/src/vantrel sits two folders below the source tree; one more for a nested build folder.
constexpr int kFoldersUp = 3;
} // namespace

QString HelpIndexFile(const QString &programFolder)
{
  const QDir program(programFolder);
  QStringList folders = {program.filePath(QStringLiteral("help")),
                         program.filePath(QStringLiteral("../share/vantrel/help"))};
  // From /t/build/src this adds /t/build/help, /t/help and /help; the loop ends early when cdUp
  // fails, as it does at the root.
  QDir up = program;
  for (int i = 0; i < kFoldersUp && up.cdUp(); ++i)
    folders.append(up.filePath(QStringLiteral("help")));
  // The pages in the language in use where they exist, else the English ones.
  const QString language = LanguageCodeOfFile(Settings().CurrentLanguage);
  QStringList candidates;
  for (const QString &folder : std::as_const(folders)) {
    if (!language.isEmpty())
      candidates.append(folder + QLatin1Char('/') + language + QStringLiteral("/index.html"));
    candidates.append(folder + QStringLiteral("/index.html"));
  }
  // Order matters: a folder's own language page comes before its general one, but both come before
  // the next folder.
  for (const QString &candidate : std::as_const(candidates))
    if (QFileInfo(candidate).isFile())
      return QFileInfo(candidate).canonicalFilePath();
  return QString();
}

void OpenHelpTopic(QWidget *parent, const QString &topic)
{
  const QString index = HelpIndexFile(ProgramFolder());
  if (index.isEmpty()) {
    QMessageBox::information(parent, QStringLiteral("Vantrel"),
                             QStringLiteral("The help pages (help/index.html) were not found "
                                            "beside the program."));
    return;
  }
  const QString page =
      topic.isEmpty() ? index
                      : QFileInfo(index).dir().filePath(QStringLiteral("html/%1.html").arg(topic));
  // A topic missing from a translated help opens that translation's start page, not the topic in
  // another language.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo::exists(page) ? page : index));
}
