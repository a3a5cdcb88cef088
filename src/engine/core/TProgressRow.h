#pragma once

#include <QString>

class TPOP3Thread;

// One row of the progress list: a session's caption and its three status columns.
struct TProgressRow
{
  QString Caption;
  QString Status;
  QString Messages;
  QString TotalSize;
  TPOP3Thread *Session = nullptr; // not owned; null once its session is gone
  // The numbers Messages and TotalSize show: they are formatted again only when these change.
  qint64 MessagesShown = -1;
  qint64 TotalSizeShown = -1;
};
