#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>
#include <memory>

struct UCollator;

// Collation keys for the message list's text columns, in the order of the list's QCollator
// (the default locale, case ignored): two texts' keys compare, byte by byte, as the collator
// compares the texts. A sort compares keys 16 bytes at a time, packed in two numbers, so that
// most comparisons touch no memory outside the sorted array.
class TTextCollation
{
public:
  // The first bytes of a key, packed so that comparing the two numbers compares the bytes.
  // A key shorter than 16 bytes is padded with zero bytes, which no key holds.
  struct Prefix {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool complete = false; // the key ends within these bytes

    friend bool operator==(const Prefix &, const Prefix &) = default;
  };

  // The collation of the current default locale, reopened when that changes. One per thread.
  static const TTextCollation &Current();

  // Tells this collation apart from every other one made in this process.
  std::uint32_t Id() const { return m_id; }

  // A key is made in a buffer of this type: most fit its inline bytes.
  using KeyBuffer = QVarLengthArray<std::uint8_t, 128>;
  void MakeKey(QStringView text, KeyBuffer &key) const;
  // The 16 bytes of a key from offset on.
  static Prefix PrefixOf(const std::uint8_t *key, qsizetype size, qsizetype offset);
  static Prefix PrefixOf(const QByteArray &key, qsizetype offset = 0)
  {
    return PrefixOf(reinterpret_cast<const std::uint8_t *>(key.constData()), key.size(), offset);
  }
  // -1, 0 or 1: the order of two keys as far as these bytes tell.
  static int ComparePrefixes(const Prefix &a, const Prefix &b)
  {
    if (a.high != b.high)
      return a.high < b.high ? -1 : 1;
    if (a.low != b.low)
      return a.low < b.low ? -1 : 1;
    return 0;
  }

  ~TTextCollation();
  TTextCollation(const TTextCollation &) = delete;
  TTextCollation &operator=(const TTextCollation &) = delete;

private:
  explicit TTextCollation(const QLocale &locale);
  QLocale m_locale;
  UCollator *m_collator = nullptr; // null: the C locale's order, by folded UTF-16 code units
  std::uint32_t m_id = 0;
};
