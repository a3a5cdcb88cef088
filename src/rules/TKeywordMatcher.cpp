/*
 * Finds lower-cased keywords in a subject without trying every keyword at every position. The
 * constructors fill the keyword list and then call buildIndex, which copies the text into one
 * buffer and has fill build two hash tables, one keyed by a single character and one by a leading
 * pair. FirstFound and AllFound look up the buckets for a position and compare only the candidates
 * there. The index holds keyword numbers, so m_keywords must not change once it is built.
 */
#include "rules/TKeywordMatcher.h"

#include <QLocale>

#include <algorithm>
#include <climits>

namespace
{

constexpr int kMaxBucketBits = 12;

quint32 pairKey(char16_t first, char16_t second)
{
  // The two UTF-16 units do not overlap, so different pairs never share a key: 'a' and 'b' give
  // 0x00610062.
  return (quint32(first) << 16) | second;
}

// Enough buckets that a list rarely puts two different starts into one, at most 4096.
int bucketBits(size_t keywords)
{
  // 100 keywords ask for 400 buckets and get 9 bits, that is 512. Starting at 4 also keeps the
  // shift in fill below 32.
  int bits = 4;
  while (bits < kMaxBucketBits && (size_t(1) << bits) < keywords * 4)
    ++bits;
  return bits;
}

} // namespace

QStringList TKeywordMatcher::SplitLines(const QString &text)
{
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n')
      continue;
    lines.append(text.mid(start, i - start));
    // CR LF is one break; without this skip it would leave an empty line behind, and AllFound
    // fails on an empty keyword.
    if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(text.mid(start));
  return lines;
}

TKeywordMatcher::TKeywordMatcher(const QString &substrings) : m_source(substrings)
{
  const QLocale locale;
  for (const QString &line : SplitLines(substrings))
    m_keywords.append(locale.toLower(line));
  buildIndex();
}

// The words must be lower-cased already; m_source stays empty.
TKeywordMatcher::TKeywordMatcher(QStringList lowered) : m_keywords(std::move(lowered))
{
  buildIndex();
}

TKeywordMatcher TKeywordMatcher::Last(int count) const
{
  // A negative count gives a matcher without keywords.
  const qsizetype keep = qBound(qsizetype(0), qsizetype(count), m_keywords.size());
  return TKeywordMatcher(m_keywords.mid(m_keywords.size() - keep));
}

// Fibonacci hashing: the top bits of the product spread neighbouring characters apart.
quint32 TKeywordMatcher::bucketOf(const Buckets &buckets, quint32 key)
{
  return (key * 2654435769u) >> buckets.Shift;
}

void TKeywordMatcher::fill(Buckets &buckets, const std::vector<std::pair<quint32, qint32>> &keyed,
                           int bits)
{
  // Start stays empty here, which the searches test before they call bucketOf.
  if (keyed.empty())
    return;
  buckets.Shift = quint32(32 - bits);
  const size_t count = size_t(1) << bits;
  // A counting sort: each count goes one slot up, so that the running sum turns counts into start
  // offsets. Counts of 2, 0 and 1 become Start 0, 2, 2, 3.
  buckets.Start.assign(count + 1, 0);
  for (const auto &[key, number] : keyed)
    ++buckets.Start[bucketOf(buckets, key) + 1];
  for (size_t b = 0; b < count; ++b)
    buckets.Start[b + 1] += buckets.Start[b];
  buckets.Numbers.resize(keyed.size());
  std::vector<qint32> next(buckets.Start.begin(), buckets.Start.end() - 1);
  // keyed is in list order, so every bucket is too.
  for (const auto &[key, number] : keyed)
    buckets.Numbers[size_t(next[bucketOf(buckets, key)]++)] = number;
}

void TKeywordMatcher::buildIndex()
{
  std::vector<std::pair<quint32, qint32>> singles;
  std::vector<std::pair<quint32, qint32>> pairs;
  for (int i = 0; i < Count(); ++i) {
    const QString &keyword = m_keywords.at(i);
    m_start.push_back(quint32(m_text.size()));
    m_text.insert(m_text.end(), keyword.utf16(), keyword.utf16() + keyword.size());
    if (keyword.isEmpty())
      m_hasEmpty = true;
    else if (keyword.size() == 1)
      singles.emplace_back(keyword.at(0).unicode(), i);
    else
      pairs.emplace_back(pairKey(keyword.at(0).unicode(), keyword.at(1).unicode()), i);
  }
  // One extra entry, so that occursAt can get the last keyword's length as a difference too.
  m_start.push_back(quint32(m_text.size()));
  fill(m_single, singles, bucketBits(singles.size()));
  fill(m_pairs, pairs, bucketBits(pairs.size()));
}

// Keywords are short: a plain loop beats a call to memcmp, and most candidates differ
// within their first three characters.
inline bool TKeywordMatcher::occursAt(int keyword, const char16_t *text, qsizetype room) const
{
  const char16_t *word = m_text.data() + m_start[size_t(keyword)];
  const qsizetype length = qsizetype(m_start[size_t(keyword) + 1] - m_start[size_t(keyword)]);
  if (length > room)
    return false;
  for (qsizetype i = 0; i < length; ++i)
    if (word[i] != text[i])
      return false;
  return true;
}

int TKeywordMatcher::FirstFound(QStringView subject) const
{
  const char16_t *text = subject.utf16();
  const qsizetype size = subject.size();
  for (qsizetype pos = 0; pos < size; ++pos) {
    int best = INT_MAX;
    if (!m_single.Start.empty()) {
      const quint32 b = bucketOf(m_single, text[pos]);
      for (qint32 i = m_single.Start[b]; i < m_single.Start[b + 1]; ++i) {
        const qint32 number = m_single.Numbers[size_t(i)];
        // Different characters can share a bucket, so the character itself is compared.
        if (m_keywords.at(number).at(0).unicode() == text[pos]) {
          best = number;
          break;
        }
      }
    }
    if (pos + 1 < size && !m_pairs.Start.empty()) {
      const quint32 b = bucketOf(m_pairs, pairKey(text[pos], text[pos + 1]));
      for (qint32 i = m_pairs.Start[b]; i < m_pairs.Start[b + 1]; ++i) {
        const qint32 number = m_pairs.Numbers[size_t(i)];
        // Numbers rise within a bucket, so no later one can beat best. With the list "abc", "a"
        // and the subject "abc", the single character gives 1 and the pair then wins with 0.
        if (number >= best)
          break;
        if (occursAt(number, text + pos, size - pos)) {
          best = number;
          break;
        }
      }
    }
    if (best != INT_MAX)
      return best;
  }
  return -1;
}

bool TKeywordMatcher::AllFound(QStringView subject) const
{
  if (m_hasEmpty)
    return false;
  std::vector<char> found(size_t(Count()), 0);
  // Keywords not seen yet; an empty list starts at 0, so the result is then true.
  int missing = Count();
  const char16_t *text = subject.utf16();
  const qsizetype size = subject.size();
  auto see = [&](qint32 number) {
    if (!found[size_t(number)]) {
      found[size_t(number)] = 1;
      --missing;
    }
  };
  for (qsizetype pos = 0; pos < size && missing > 0; ++pos) {
    if (!m_single.Start.empty()) {
      const quint32 b = bucketOf(m_single, text[pos]);
      // Unlike FirstFound, this goes on after a hit: a repeated keyword has to be marked under
      // each of its numbers.
      for (qint32 i = m_single.Start[b]; i < m_single.Start[b + 1]; ++i)
        if (m_keywords.at(m_single.Numbers[size_t(i)]).at(0).unicode() == text[pos])
          see(m_single.Numbers[size_t(i)]);
    }
    if (pos + 1 >= size || m_pairs.Start.empty())
      continue;
    const quint32 b = bucketOf(m_pairs, pairKey(text[pos], text[pos + 1]));
    for (qint32 i = m_pairs.Start[b]; i < m_pairs.Start[b + 1]; ++i) {
      const qint32 number = m_pairs.Numbers[size_t(i)];
      if (!found[size_t(number)] && occursAt(number, text + pos, size - pos))
        see(number);
    }
  }
  return missing == 0;
}
