/*
 * Turns the per-mailbox counts into the notification's title and text and the tray hint, adding up
 * the total on the way.
 */
#include "ui/NewMailNotice.h"

#include "intl/MessageStrings.h"

TNewMailNotice NewMailNotice(const QList<QPair<QString, int>> &newMail)
{
  TNewMailNotice notice;
  QStringList lines;
  for (const auto &[name, count] : newMail) {
    lines.append(name + QLatin1Char('\t') + QString::number(count));
    notice.Total += count;
  }
  // Counts pairs: two boxes with 3 and 2 messages give a total of 5 and a box count of 2.
  const QString boxes =
      MessageString(msgNewMailCount).replace(QStringLiteral("%1"), QString::number(newMail.size()));
  const QString totalText = QString::number(notice.Total) + QLatin1Char(' ') + boxes;
  notice.Title = MessageString(msgNewMail).left(kNotificationTitleLength);
  notice.TrayHint = MessageString(msgNewMail) + QStringLiteral(": ") + totalText;
  notice.Text = lines.join(QLatin1Char('\n'));
  if (notice.Text.size() > kNotificationTextLength)
    notice.Text = totalText.left(kNotificationTextLength);
  return notice;
}
