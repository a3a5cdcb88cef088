/*
 * Turns text into byte keys whose plain byte order is the collation order, and cuts those keys
 * into 16-byte pieces that compare as two integers. Current hands each thread its own collation
 * for the default locale. MakeKey then asks ICU for a sort key, or folds the UTF-16 units itself
 * when no collator is open. Both ways leave zero out of the key, which PrefixOf relies on for its
 * padding.
 */
#include "message/TTextCollation.h"

#include <QChar>
#include <QtEndian>

#include <unicode/ucol.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace
{

std::uint32_t NextId()
{
  // Threads build their collations independently, hence the atomic; ids start at 1.
  static std::atomic<std::uint32_t> last{0};
  return ++last;
}

std::uint64_t BigEndian(const std::uint8_t *bytes)
{
  return qFromBigEndian<std::uint64_t>(bytes);
}

// The C locale's key: the text's UTF-16 code units after simple case folding (a pair's high
// unit stays as it is, as QString's case-blind comparison has it), each as three non-zero
// bytes in the unit's order.
QByteArray FoldedUnitsKey(QStringView text)
{
  QByteArray key;
  key.reserve(text.size() * 3);
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t unit = text[i].unicode();
    if (QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())) {
      const char32_t folded =
          QChar::toCaseFolded(QChar::surrogateToUcs4(text[i - 1].unicode(), unit));
      unit = QChar::requiresSurrogates(folded) ? QChar::lowSurrogate(folded) : unit;
    } else if (!QChar::isSurrogate(unit)) {
      unit = char16_t(QChar::toCaseFolded(char32_t(unit)));
    }
    // Adding one keeps zero out of the key: 'a' (0x61) becomes 01 01 62.
    key.append(char(1 + (unit >> 14)));
    key.append(char(1 + ((unit >> 7) & 0x7F)));
    key.append(char(1 + (unit & 0x7F)));
  }
  return key;
}

} // namespace

TTextCollation::TTextCollation(const QLocale &locale) : m_locale(locale), m_id(NextId())
{
  if (locale.language() == QLocale::C)
    return;
  // The settings QCollator gives its ICU collator for a case-blind comparison.
  UErrorCode status = U_ZERO_ERROR;
  const QByteArray name = locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
  m_collator = ucol_open(name.constData(), &status);
  if (U_FAILURE(status)) {
    if (m_collator != nullptr)
      ucol_close(m_collator);
    m_collator = nullptr;
    return;
  }
  ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  // Secondary strength tells accents apart but not case.
  ucol_setStrength(m_collator, UCOL_SECONDARY);
  ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
  ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

TTextCollation::~TTextCollation()
{
  if (m_collator != nullptr)
    ucol_close(m_collator);
}

const TTextCollation &TTextCollation::Current()
{
  thread_local std::unique_ptr<TTextCollation> current;
  const QLocale locale;
  // A replaced collation is destroyed, so a reference from an earlier call must not be kept across
  // a locale change.
  if (!current || current->m_locale != locale)
    current.reset(new TTextCollation(locale));
  return *current;
}

void TTextCollation::MakeKey(QStringView text, KeyBuffer &key) const
{
  if (m_collator == nullptr) {
    const QByteArray folded = FoldedUnitsKey(text);
    key.resize(folded.size());
    std::memcpy(key.data(), folded.constData(), size_t(folded.size()));
    return;
  }
  const auto *units = reinterpret_cast<const UChar *>(text.utf16());
  const auto length = std::int32_t(text.size());
  // The whole capacity is offered first; ICU returns the size it needs even when that is larger,
  // so the second call has room.
  key.resize(key.capacity());
  std::int32_t size =
      ucol_getSortKey(m_collator, units, length, key.data(), std::int32_t(key.size()));
  if (size > key.size()) {
    key.resize(size);
    size = ucol_getSortKey(m_collator, units, length, key.data(), size);
  }
  // The key ends with a zero byte, the only one it holds.
  key.resize(std::max(size - 1, 0));
}

TTextCollation::Prefix TTextCollation::PrefixOf(const std::uint8_t *key, qsizetype size,
                                                qsizetype offset)
{
  std::uint8_t bytes[16] = {};
  const qsizetype available = std::clamp<qsizetype>(size - offset, 0, 16);
  if (available > 0)
    std::memcpy(bytes, key + offset, size_t(available));
  // A 20-byte key at offset 16 gives four bytes and is complete; a 16-byte key at offset 0 is not,
  // and only offset 16 shows its end.
  return {BigEndian(bytes), BigEndian(bytes + 8), available < 16};
}
