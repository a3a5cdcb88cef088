#pragma once

#include <QByteArray>
#include <QString>

// The text of rule files. Files are written in UTF-8. Files written on Windows carry the
// Windows-1252 code page instead (whatever their declaration says); bytes that are not valid
// UTF-8 are read that way, so such a file keeps its accented keywords when it is copied over.
namespace RuleText
{

bool IsUtf8(const QByteArray &bytes);
QString FromWindows1252(const QByteArray &bytes);
// UTF-8 as it is, anything else converted from Windows-1252.
QString Decode(const QByteArray &bytes);
QByteArray ToUtf8(const QByteArray &bytes);

} // namespace RuleText
