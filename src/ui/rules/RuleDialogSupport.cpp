#include "ui/rules/RuleDialogSupport.h"

#include "app/ProgramFolders.h"
#include "intl/MessageStrings.h"
#include "ui/HelpPages.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QShortcut>
#include <QUrl>

void CancelOnCtrlBreak(QDialog *dialog)
{
  auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Pause), dialog);
  QObject::connect(shortcut, &QShortcut::activated, dialog, &QDialog::reject);
}

bool AskConfirmation(QWidget *parent, const QString &text)
{
  return QMessageBox::question(parent,
                               QStringLiteral("Vantrel: ") + MessageString(msgConfirmation), text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShowRuleWarning(QWidget *parent, const QString &text)
{
  QMessageBox::warning(parent, MessageString(msgWarning), text, QMessageBox::Ok);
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
  const QString page = QFileInfo(index).dir().filePath(QStringLiteral("html/%1.html").arg(topic));
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo::exists(page) ? page : index));
}
