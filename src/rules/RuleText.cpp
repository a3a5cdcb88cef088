/*
 * Turns the bytes of rule files into text by testing them. Decode and ToUtf8 both ask IsUtf8 first
 * and otherwise use FromWindows1252, which has a character for every byte, so neither can fail.
 */
#include "rules/RuleText.h"

#include <QStringDecoder>

#include <array>

namespace RuleText
{

bool IsUtf8(const QByteArray &bytes)
{
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() converts only when its result becomes a QString, so this otherwise unused variable
  // must stay: without it hasError() would have no errors to report.
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

QString FromWindows1252(const QByteArray &bytes)
{
  // 0x80-0x9F differ from Latin-1; the five unassigned bytes keep their C1 control
  // character, as Windows itself converts them.
  static constexpr std::array<char16_t, 32> high = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString text(bytes.size(), Qt::Uninitialized);
  QChar *out = text.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = (byte >= 0x80 && byte <= 0x9F) ? QChar(high[byte - 0x80]) : QChar(char16_t(byte));
  }
  return text;
}

QString Decode(const QByteArray &bytes)
{
  return IsUtf8(bytes) ? QString::fromUtf8(bytes) : FromWindows1252(bytes);
}

QByteArray ToUtf8(const QByteArray &bytes)
{
  return IsUtf8(bytes) ? bytes : FromWindows1252(bytes).toUtf8();
}

} // namespace RuleText
