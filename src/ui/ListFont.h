#pragma once

#include "app/Settings.h"

#include <QFont>

// The message list's font as stored ("List."), over base. A family this desktop does not have
// (the stored default is a Windows font) leaves base's own; size and style apply whatever the
// family. The stored character set has no meaning for Unicode text and is kept only for the
// settings.
QFont FontOfList(const TListFont &stored, const QFont &base);
