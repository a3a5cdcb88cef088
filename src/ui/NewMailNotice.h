#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the tray shows for mail found by timed checks since the last notification closed.
struct TNewMailNotice {
  QString Title;    // "You have new mail"
  QString Text;     // a line per mailbox: its name, a tab, the number of new messages
  QString TrayHint; // "You have new mail: 5 messages in 2 box(es)."
  int Total = 0;
};

// Longest texts a notification keeps; longer ones are cut by some notification servers.
inline constexpr int kNotificationTitleLength = 63;
inline constexpr int kNotificationTextLength = 255;

// The notification for (mailbox name, new messages) pairs in the order they were found. A
// text too long to show whole gives way to the total alone.
TNewMailNotice NewMailNotice(const QList<QPair<QString, int>> &newMail);
