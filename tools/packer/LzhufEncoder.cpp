#include "LzhufEncoder.h"

#include "install/LzhufModel.h"

#include <vector>

using namespace Lzhuf;

namespace
{
class TBitWriter
{
public:
  // Appends the count lowest bits of value, the highest of them first.
  void put(std::uint32_t value, int count)
  {
    while (count-- > 0) {
      m_byte = static_cast<std::uint8_t>((m_byte << 1) | ((value >> count) & 1));
      if (++m_filled == 8) {
        m_out.append(static_cast<char>(m_byte));
        m_byte = 0;
        m_filled = 0;
      }
    }
  }
  QByteArray finish()
  {
    if (m_filled > 0)
      m_out.append(static_cast<char>(m_byte << (8 - m_filled)));
    return m_out;
  }

private:
  QByteArray m_out;
  std::uint8_t m_byte = 0;
  int m_filled = 0;
};

void EncodeSymbol(TAdaptiveTree &tree, TBitWriter &bits, int symbol)
{
  // Walk from the leaf to the root, collecting the branch taken at each level; a node at an
  // odd index is its parent's second child.
  std::uint64_t code = 0;
  int length = 0;
  for (int node = tree.leafNode(symbol); node != kRoot; node = tree.parent(node)) {
    code |= static_cast<std::uint64_t>(node & 1) << length;
    ++length;
  }
  // The model never grows a path longer than 64 branches: that would need counts beyond the
  // limit at which it halves them.
  bits.put(static_cast<std::uint32_t>(code >> 32), std::max(0, length - 32));
  bits.put(static_cast<std::uint32_t>(code), std::min(32, length));
  tree.update(symbol);
}

void EncodePosition(TBitWriter &bits, int position)
{
  const int upper = position >> 6;
  const int length = PositionCodeLength(upper);
  bits.put(static_cast<std::uint32_t>(PositionCode(upper)) >> (8 - length), length);
  bits.put(static_cast<std::uint32_t>(position & 0x3F), 6);
}

// The longest furthest-back limit the decoder's ring allows while the current look-ahead
// stays untouched.
constexpr int kMaxDistance = kRingSize - kLookAhead;
constexpr int kHashSize = 1 << 15;
constexpr int kMaxChain = 256;

int Hash(const std::uint8_t *p)
{
  return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & (kHashSize - 1);
}
} // namespace

QByteArray LzhufEncode(QByteArrayView data)
{
  // The stream as the decoder sees it: the blanks it starts with, then the data. Copies may
  // reach back into the blanks.
  std::vector<std::uint8_t> stream(static_cast<size_t>(kRingStart), ' ');
  stream.insert(stream.end(), reinterpret_cast<const std::uint8_t *>(data.data()),
                reinterpret_cast<const std::uint8_t *>(data.data()) + data.size());
  const int end = static_cast<int>(stream.size());
  std::vector<int> head(kHashSize, -1);
  std::vector<int> previous(stream.size(), -1);
  const auto insert = [&](int at) {
    if (at + 3 > end)
      return;
    const int h = Hash(&stream[at]);
    previous[at] = head[h];
    head[h] = at;
  };
  for (int at = 0; at < kRingStart; ++at)
    insert(at);

  TAdaptiveTree tree;
  TBitWriter bits;
  int at = kRingStart;
  while (at < end) {
    int bestLength = 0;
    int bestFrom = 0;
    const int limit = std::min(kLookAhead, end - at);
    if (limit > kThreshold) {
      int chain = kMaxChain;
      for (int from = head[Hash(&stream[at])]; from >= 0 && at - from <= kMaxDistance && chain > 0;
           from = previous[from], --chain) {
        int length = 0;
        while (length < limit && stream[from + length] == stream[at + length])
          ++length;
        if (length > bestLength) {
          bestLength = length;
          bestFrom = from;
          if (length == limit)
            break;
        }
      }
    }
    if (bestLength > kThreshold) {
      EncodeSymbol(tree, bits, CopySymbol(bestLength));
      EncodePosition(bits, at - bestFrom - 1);
    } else {
      bestLength = 1;
      EncodeSymbol(tree, bits, stream[at]);
    }
    for (int i = 0; i < bestLength; ++i)
      insert(at + i);
    at += bestLength;
  }
  return bits.finish();
}
