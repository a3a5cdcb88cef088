#pragma once

#include <QDate>
#include <QString>

// One row of the log of erased messages. Both times are days since 30 December 1899 with the
// time of day as the fraction, as the message list keeps them.
struct TDeletedMail {
  double DeletionDate = 0;
  QString MailBox;
  QString From;
  QString To;
  QString Subject;
  qint64 Size = 0;
  double Date = 0;
  QString Reason;
};

// What the deleted e-mails window asks for. The keyword is matched, ignoring case, as a plain
// substring of From or Subject (wildcard characters in it are literal); it is used as typed
// and ignored when it is blank. The date range, when on, covers whole days: every record
// deleted from the start of FromDay up to and including midnight after ToDay.
struct TDeletedFilter {
  QString Keyword;
  bool UseDates = false;
  QDate FromDay;
  QDate ToDay;
};
