#include "message/HeaderParsing.h"

#include <QDate>
#include <QTimeZone>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace
{

// One line of a text; a line ends at CR LF, a lone CR or a lone LF.
struct LineSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype next = 0; // start of the following line
};

LineSpan LineAt(const QByteArray &text, qsizetype start)
{
  const qsizetype size = text.size();
  const char *data = text.constData();
  // The line ends at its LF, or at a CR before it: two searches a word at a time.
  const auto *lf = static_cast<const char *>(std::memchr(data + start, '\n', size_t(size - start)));
  const qsizetype lfAt = lf != nullptr ? lf - data : size;
  const auto *cr = static_cast<const char *>(std::memchr(data + start, '\r', size_t(lfAt - start)));
  const qsizetype end = cr != nullptr ? cr - data : lfAt;
  qsizetype next = end;
  if (next < size && text[next] == '\r')
    ++next;
  if (end < size && text[end] == '\r' && next < size && text[next] == '\n')
    ++next;
  else if (next == end && next < size && text[next] == '\n')
    ++next;
  return {start, end - start, next};
}

bool StartsWithKey(const QByteArray &text, const LineSpan &line, QByteArrayView key)
{
  if (line.length < key.size() || key.isEmpty())
    return key.isEmpty();
  // The first letters differ on most lines: a cheap look at them first. Letters equal
  // ignoring case are equal with bit 5 set.
  if ((text.constData()[line.start] | 0x20) != (key.data()[0] | 0x20))
    return false;
  return qstrnicmp(text.constData() + line.start, key.constData(), size_t(key.size())) == 0;
}

// Whether the line starting at position is a folded continuation: it starts with a blank.
bool IsContinuationAt(const QByteArray &text, qsizetype position)
{
  return position < text.size() && (text[position] == ' ' || text[position] == '\t');
}

// The value of the header on line (its key keySize long), with the folded lines after it
// joined by CR LF. position is the start of the next line, and moves past the folded ones;
// lineNumber counts them.
QByteArray HeaderValue(const QByteArray &text, const LineSpan &line, qsizetype keySize,
                       qsizetype &position, int &lineNumber)
{
  QByteArray result = text.mid(line.start + keySize, line.length - keySize);
  // Most values have no folded line, and then no line is looked for.
  while (IsContinuationAt(text, position)) {
    const LineSpan continuation = LineAt(text, position);
    result += "\r\n";
    result += QByteArrayView(text.constData() + continuation.start, continuation.length).trimmed();
    position = continuation.next;
    ++lineNumber;
  }
  return result;
}

bool IsAddressCharacter(QChar c)
{
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
         u == '-' || u == '_';
}

// The run of address characters around the at sign at position at: [first, last].
std::pair<qsizetype, qsizetype> AddressRun(const QString &text, qsizetype at)
{
  qsizetype first = at;
  while (first > 0 && IsAddressCharacter(text[first - 1]))
    --first;
  qsizetype last = at;
  while (last + 1 < text.size() && IsAddressCharacter(text[last + 1]))
    ++last;
  return {first, last};
}

std::optional<int> ExactInteger(const QString &text)
{
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
    negative = text[i++] == QLatin1Char('-');
  if (i == text.size() || text.size() - i > 9)
    return std::nullopt;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (!text[i].isDigit() || text[i].unicode() > '9')
      return std::nullopt;
    value = value * 10 + (text[i].unicode() - '0');
  }
  return negative ? -value : value;
}

int MonthNumber(const QString &name)
{
  static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() < 3)
    return 0;
  const QString prefix = name.left(3).toLower();
  for (int i = 0; i < 12; ++i) {
    if (prefix == QLatin1String(months[i]))
      return i + 1;
  }
  return 0;
}

// The white space of a regular expression's "\s": ASCII only.
bool IsSpace(QChar c)
{
  const char16_t u = c.unicode();
  return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool IsDigit(QChar c)
{
  return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool IsLetter(QChar c)
{
  const char16_t u = c.unicode() | 0x20;
  return u >= u'a' && u <= u'z';
}

// A run of characters that pass test, from position; its end.
template <typename Test> qsizetype RunEnd(QStringView text, qsizetype position, Test test)
{
  while (position < text.size() && test(text[position]))
    ++position;
  return position;
}

// Where the date proper starts: after a leading day name and its comma ("Mon," or
// "Monday ,"), or at 0 when there is none. Only a comma right after the first word counts:
// the comment after the zone may hold commas of its own, as in "(Mon, CET)".
qsizetype AfterDayName(QStringView text)
{
  const qsizetype nameStart = RunEnd(text, 0, IsSpace);
  const qsizetype nameEnd = RunEnd(text, nameStart, IsLetter);
  const qsizetype comma = RunEnd(text, nameEnd, IsSpace);
  if (nameEnd == nameStart || comma == text.size() || text[comma] != QLatin1Char(','))
    return 0;
  return comma + 1;
}

// Reads "[Day,] D Mon YYYY HH:MM[:SS]" and ignores whatever follows (the zone is read
// separately). Two-digit years: below 50 are in the 2000s, others in the 1900s.
std::optional<std::pair<QDate, QTime>> ParseInternetTime(const QString &text)
{
  // Day and month name each end at a blank or a "-", the year at a blank. Read by hand: a
  // regular expression here cost more than the rest of a message's header parsing.
  const QStringView rest = QStringView(text).sliced(AfterDayName(text));
  const auto isSeparator = [](QChar c) { return IsSpace(c) || c == QLatin1Char('-'); };
  qsizetype at = RunEnd(rest, 0, IsSpace);
  const qsizetype dayEnd = RunEnd(rest, at, IsDigit);
  if (dayEnd - at < 1 || dayEnd - at > 2 || dayEnd == rest.size() || !isSeparator(rest[dayEnd]))
    return std::nullopt;
  const int day = rest.sliced(at, dayEnd - at).toInt();
  at = RunEnd(rest, dayEnd, isSeparator);
  const qsizetype monthEnd = RunEnd(rest, at, IsLetter);
  if (monthEnd - at < 3 || monthEnd - at > 9 || monthEnd == rest.size() ||
      !isSeparator(rest[monthEnd]))
    return std::nullopt;
  const int month = MonthNumber(rest.sliced(at, monthEnd - at).toString());
  at = RunEnd(rest, monthEnd, isSeparator);
  const qsizetype yearEnd = RunEnd(rest, at, IsDigit);
  if ((yearEnd - at != 2 && yearEnd - at != 4) || yearEnd == rest.size() || !IsSpace(rest[yearEnd]))
    return std::nullopt;
  int year = rest.sliced(at, yearEnd - at).toInt();
  if (yearEnd - at == 2)
    year += year < 50 ? 2000 : 1900;
  at = RunEnd(rest, yearEnd, IsSpace);
  const qsizetype hourEnd = RunEnd(rest, at, IsDigit);
  if (hourEnd - at < 1 || hourEnd - at > 2 || hourEnd == rest.size() ||
      rest[hourEnd] != QLatin1Char(':'))
    return std::nullopt;
  const int hour = rest.sliced(at, hourEnd - at).toInt();
  at = hourEnd + 1;
  if (rest.size() - at < 2 || !IsDigit(rest[at]) || !IsDigit(rest[at + 1]))
    return std::nullopt;
  const int minute = rest.sliced(at, 2).toInt();
  at += 2;
  int seconds = 0;
  if (rest.size() - at >= 3 && rest[at] == QLatin1Char(':') && IsDigit(rest[at + 1]) &&
      IsDigit(rest[at + 2]))
    seconds = rest.sliced(at + 1, 2).toInt();
  if (seconds == 60)
    seconds = 59; // a leap second
  const QDate date(year, month, day);
  const QTime time(hour, minute, seconds);
  if (month == 0 || !date.isValid() || !time.isValid())
    return std::nullopt;
  return std::make_pair(date, time);
}

double DaysOf(QDate date, QTime time)
{
  static const QDate epoch(1899, 12, 30);
  return double(epoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

double ComputeLocalZoneOffset()
{
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const QDateTime now = QDateTime::currentDateTime();
  if (!zone.hasDaylightTime())
    return zone.standardTimeOffset(now) / 3600.0;
  // The offset in force during daylight saving time, whatever today's date.
  const int year = now.date().year();
  const int winter = zone.offsetFromUtc(QDateTime(QDate(year, 1, 15), QTime(12, 0), zone));
  const int summer = zone.offsetFromUtc(QDateTime(QDate(year, 7, 15), QTime(12, 0), zone));
  return qMax(winter, summer) / 3600.0;
}

std::atomic<double> &LocalZoneOffsetValue()
{
  static std::atomic<double> value(ComputeLocalZoneOffset());
  return value;
}

} // namespace

std::optional<QByteArray> NextHeader(const QByteArray &text, QByteArrayView key,
                                     qsizetype &position, int *lines)
{
  int passed = 0;
  std::optional<QByteArray> found;
  while (!found && position < text.size()) {
    const LineSpan line = LineAt(text, position);
    position = line.next;
    ++passed;
    if (StartsWithKey(text, line, key))
      found = HeaderValue(text, line, key.size(), position, passed);
  }
  if (lines != nullptr)
    *lines += passed;
  return found;
}

QByteArray FindHeader(const QByteArray &text, QByteArrayView key, int &index)
{
  if (index < 0)
    index = 0;
  const int start = index;
  qsizetype position = 0;
  int lineNumber = 0;
  for (; position < text.size() && lineNumber < start; ++lineNumber)
    position = LineAt(text, position).next;
  if (position >= text.size())
    return QByteArray();
  std::optional<QByteArray> value = NextHeader(text, key, position, &lineNumber);
  index = value ? lineNumber : start + 1;
  return std::move(value).value_or(QByteArray());
}

void FindHeaders(const QByteArray &text, const QByteArrayView *keys, QByteArray *values, int count)
{
  int missing = count;
  for (int k = 0; k < count; ++k)
    values[k] = QByteArray();
  std::array<bool, 8> found{};
  Q_ASSERT(count <= int(found.size()));
  for (qsizetype position = 0; position < text.size() && missing > 0;) {
    const LineSpan line = LineAt(text, position);
    position = line.next;
    for (int k = 0; k < count; ++k) {
      if (found[size_t(k)] || !StartsWithKey(text, line, keys[k]))
        continue;
      qsizetype after = position;
      int unused = 0;
      values[k] = HeaderValue(text, line, keys[k].size(), after, unused);
      found[size_t(k)] = true;
      --missing;
    }
  }
}

QByteArray FindHeader(const QByteArray &text, QByteArrayView key)
{
  int index = 0;
  return FindHeader(text, key, index);
}

QString ExtractAddress(const QString &text)
{
  const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
  if (at < 0 || at == text.size() - 1)
    return QString();
  const auto [first, last] = AddressRun(text, at);
  if (first == at || last == at)
    return QString();
  return text.mid(first, last - first + 1);
}

QString ExtractAllAddresses(const QString &text)
{
  QString rest = text;
  QString result;
  for (qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0;
       at = rest.lastIndexOf(QLatin1Char('@'))) {
    const auto [first, last] = AddressRun(rest, at);
    result += rest.mid(first, last - first + 1);
    result += QLatin1String("\r\n");
    rest.truncate(qMax<qsizetype>(0, first - 1));
  }
  return result;
}

double ZoneOffset(const QString &zone)
{
  const QString name = zone.trimmed().toUpper();
  static const struct {
    const char *name;
    int hours;
  } zones[] = {{"", 0},     {"GMT", 0},  {"UT", 0},   {"Z", 0},    {"M", -12},  {"PST", -8},
               {"MST", -7}, {"PDT", -7}, {"CST", -6}, {"MDT", -6}, {"EST", -5}, {"CDT", -5},
               {"EDT", -4}, {"A", -1},   {"N", 1},    {"Y", 12}};
  for (const auto &entry : zones) {
    if (name == QLatin1String(entry.name))
      return entry.hours;
  }
  const int n = ExactInteger(name).value_or(0);
  return n / 100 + (n % 100) / 60.0;
}

double ParseMessageDate(const QString &text)
{
  // The zone is read at a fixed place counted from the day name, so a date without one gets
  // a stand-in (which weekday does not matter: it is never checked against the date).
  const QString date = AfterDayName(text) > 0 ? text : QStringLiteral("Thu, ") + text;
  const double zone = ZoneOffset(date.mid(25, 25).trimmed());
  const auto parsed = ParseInternetTime(date);
  if (!parsed)
    return 0;
  return DaysOf(parsed->first, parsed->second) - zone / 24.0 + LocalZoneOffset() / 24.0;
}

double LocalZoneOffset()
{
  return LocalZoneOffsetValue().load();
}

void SetLocalZoneOffset(double hours)
{
  LocalZoneOffsetValue().store(hours);
}

double DateTimeToDays(const QDateTime &dateTime)
{
  return DaysOf(dateTime.date(), dateTime.time());
}

void DaysToDateAndTime(double days, QDate &date, QTime &time)
{
  static const QDate epoch(1899, 12, 30);
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
    days = 0;
  double whole = std::floor(days);
  qint64 msecs = qint64(std::llround((days - whole) * 86400000.0));
  if (msecs >= 86400000) {
    whole += 1;
    msecs -= 86400000;
  }
  date = epoch.addDays(qint64(whole));
  time = QTime::fromMSecsSinceStartOfDay(int(msecs));
}

QDateTime DaysToDateTime(double days)
{
  QDate date;
  QTime time;
  DaysToDateAndTime(days, date, time);
  return QDateTime(date, time);
}
