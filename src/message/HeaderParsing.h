#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Line-based header lookup and the field readers of the header parser.

// The first header line at or after line number index whose key (with colon) matches
// case-insensitively, with its folded continuation lines joined by CR LF. index moves past the
// header found, or by one line when nothing was found, so that a caller looping over repeated
// headers always moves on. The whole text is searched, body lines included.
QByteArray FindHeader(const QByteArray &text, QByteArrayView key, int &index);
QByteArray FindHeader(const QByteArray &text, QByteArrayView key);
// The same walk from a byte position on, for a caller that reads one header after another:
// the next header at or after position, or nothing when the text has none. position moves
// past the header and its folded lines, or to the end; lines, when given, counts the lines
// passed.
std::optional<QByteArray> NextHeader(const QByteArray &text, QByteArrayView key,
                                     qsizetype &position, int *lines = nullptr);
// The first value of each of count keys (at most 8), as FindHeader gives them, in one pass.
void FindHeaders(const QByteArray &text, const QByteArrayView *keys, QByteArray *values, int count);

// The address around the last "@" of text; empty when there is nothing on either side.
// Address characters are ASCII letters, digits, ".", "-" and "_".
QString ExtractAddress(const QString &text);
// Every address of text, the last first, each followed by CR LF.
QString ExtractAllAddresses(const QString &text);

// Hours east of UTC for a zone text ("GMT", "EDT", "+0200", ...); 0 for anything unreadable.
double ZoneOffset(const QString &zone);
// A message date (with or without day name) as local time in days since 30 Dec 1899;
// 0 when it cannot be read.
double ParseMessageDate(const QString &text);

// The local zone offset in hours, daylight saving included, fixed at first use.
double LocalZoneOffset();
// Replaces the local zone offset (tests pin it; the program never calls this).
void SetLocalZoneOffset(double hours);

// Days since 30 Dec 1899 <-> local date-time, for the edges that show or store times.
double DateTimeToDays(const QDateTime &dateTime);
QDateTime DaysToDateTime(double days);
// The same without a time zone lookup, for formatting many entries.
void DaysToDateAndTime(double days, QDate &date, QTime &time);
