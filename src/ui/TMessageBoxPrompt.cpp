/*
 * Asks and informs through modal Qt message boxes, so each call returns only once the user has
 * closed the box.
 */
#include "ui/TMessageBoxPrompt.h"

#include <QMessageBox>

bool TMessageBoxPrompt::AskYesNo(const QString &caption, const QString &text)
{
  return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TMessageBoxPrompt::ShowNotice(const QString &caption, const QString &text)
{
  QMessageBox::information(m_parent, caption, text);
}
