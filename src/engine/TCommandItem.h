#pragma once

class TMailItem;

// One queued step of a session after its login and listing: read a message's head, list the
// unique ids again, delete a message, quit, or save the seen list.
class TCommandItem
{
public:
  enum TKind : int {
    ckRead = 1,
    ckListUidls = 3,
    ckDelete = 4,
    ckQuit = 6,
    ckSaveSeen = 8,
  };

  int Kind = ckRead;
  int Argument = 0;              // message number
  int Lines = -1;                // TOP line count; negative: the "MsgLines" setting
  TMailItem *MailItem = nullptr; // entry to update with the lines read; not owned
};
