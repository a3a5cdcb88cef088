#pragma once

#include <QString>

// The two address lists. The numbers are the ones rule conditions store to say which list
// they test, so a condition's list number can be cast straight to this type.
enum class TAddressList { WhiteList = 0, BlackList = 1 };

// One row of the White List or the Black List. An entry may carry a name and no address
// (the Black List blocks such senders by display name); one address may appear several times
// under different names.
struct TListEntry {
  qint64 ID = 0;
  QString Name;
  QString Email;
};
