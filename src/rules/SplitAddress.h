#pragma once

#include <QString>

struct TSplitAddress {
  QString Name;
  QString Address;
  bool Success = false;
};

// Splits a sender text such as  John Doe <john@example.com>  into its display name and its
// bare address (ASCII letters, digits, "-", "." and "_" around the last "@"). A text whose
// last "@" is missing or is its first or second character is all name. Fails only when both
// parts come out empty.
TSplitAddress SplitAddress(const QString &text);
