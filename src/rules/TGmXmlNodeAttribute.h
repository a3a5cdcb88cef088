#pragma once

#include <QByteArray>

// The one attribute an element of a rule file may carry. Both parts are kept trimmed, the
// value without its double quotes. Rule files never use attributes; the reader keeps them
// only so that a hand-edited file reads the same way every time.
struct TGmXmlNodeAttribute {
  QByteArray Name;
  QByteArray Value;
};
