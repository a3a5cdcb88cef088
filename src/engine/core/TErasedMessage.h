#pragma once

#include <QMetaType>
#include <QString>

// A message that an erase removed from its server, as the erase reports it.
struct TErasedMessage {
  int MsgNum = 0;
  QString UIDL;
  QString From;
  QString Subject;
};

Q_DECLARE_METATYPE(TErasedMessage)
