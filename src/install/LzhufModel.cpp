/*
 * Holds an adaptive Huffman tree for symbols and a fixed prefix code for the upper position bits.
 * The tree's nodes lie in arrays by ascending frequency, with the two children of an inner node
 * side by side. update() raises the counts from leaf to root and swaps nodes to keep that order,
 * calling rebuild() first when the root count has reached its limit.
 */
#include "install/LzhufModel.h"

#include <algorithm>

namespace Lzhuf
{
namespace
{
struct TPositionTables {
  std::array<std::uint8_t, 64> Length{};
  std::array<std::uint8_t, 64> Code{};
  std::array<std::uint8_t, 256> FromByte{};
  std::array<std::uint8_t, 256> LengthFromByte{};
};

// Built once from the code lengths: codes are handed out in ascending order, so every byte
// read ahead belongs to exactly one code.
TPositionTables MakePositionTables()
{
  constexpr std::array<std::pair<int, int>, 6> kLengthCounts = {
      {{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}}};
  TPositionTables tables;
  int upper = 0;
  int code = 0; // left-aligned in 8 bits
  for (const auto &[length, count] : kLengthCounts)
    for (int i = 0; i < count; ++i, ++upper) {
      tables.Length[upper] = static_cast<std::uint8_t>(length);
      tables.Code[upper] = static_cast<std::uint8_t>(code);
      // A code owns each byte that begins with it: the 3-bit code takes bytes 0 to 31, the first
      // 4-bit code 32 to 47, and the 64 codes together fill all 256.
      const int span = 1 << (8 - length);
      for (int b = code; b < code + span; ++b) {
        tables.FromByte[b] = static_cast<std::uint8_t>(upper);
        tables.LengthFromByte[b] = static_cast<std::uint8_t>(length);
      }
      code += span;
    }
  return tables;
}

const TPositionTables &PositionTables()
{
  static const TPositionTables tables = MakePositionTables();
  return tables;
}
} // namespace

int PositionCodeLength(int upper)
{
  return PositionTables().Length[upper];
}
int PositionCode(int upper)
{
  return PositionTables().Code[upper];
}
int PositionFromByte(int byte)
{
  return PositionTables().FromByte[byte];
}
int PositionLengthFromByte(int byte)
{
  return PositionTables().LengthFromByte[byte];
}

TAdaptiveTree::TAdaptiveTree()
{
  for (int i = 0; i < kSymbols; ++i) {
    m_frequency[i] = 1;
    m_son[i] = i + kNodes;
    m_parent[i + kNodes] = i;
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    m_frequency[j] = m_frequency[i] + m_frequency[i + 1];
    m_son[j] = i;
    m_parent[i] = m_parent[i + 1] = j;
  }
  // Larger than the root's count can get, so the scan in update() stops here at the latest.
  m_frequency[kNodes] = 0xFFFF;
  // Node 0 is never an inner node, so a parent of 0 can end the walk in update().
  m_parent[kRoot] = 0;
}

// Halves every leaf's count and builds the inner nodes again in frequency order.
void TAdaptiveTree::rebuild()
{
  int j = 0;
  for (int i = 0; i < kNodes; ++i)
    if (m_son[i] >= kNodes) {
      // Rounding up keeps a count of 1 from becoming 0.
      m_frequency[j] = (m_frequency[i] + 1) / 2;
      m_son[j] = m_son[i];
      ++j;
    }
  for (int i = 0, node = kSymbols; node < kNodes; i += 2, ++node) {
    const std::uint32_t f = m_frequency[i] + m_frequency[i + 1];
    // The sum exceeds both children's counts, so the search stops above them and the shift leaves
    // the pair in place.
    int k = node - 1;
    while (f < m_frequency[k])
      --k;
    ++k;
    std::copy_backward(m_frequency.begin() + k, m_frequency.begin() + node,
                       m_frequency.begin() + node + 1);
    m_frequency[k] = f;
    std::copy_backward(m_son.begin() + k, m_son.begin() + node, m_son.begin() + node + 1);
    m_son[k] = i;
  }
  for (int i = 0; i < kNodes; ++i) {
    const int k = m_son[i];
    if (k >= kNodes)
      m_parent[k] = i;
    else
      m_parent[k] = m_parent[k + 1] = i;
  }
}

void TAdaptiveTree::update(int symbol)
{
  if (m_frequency[kRoot] == kMaxFrequency)
    rebuild();
  int c = m_parent[symbol + kNodes];
  do {
    const std::uint32_t k = ++m_frequency[c];
    // Keep the frequencies ascending: move the node past every node it now outweighs.
    int l = c + 1;
    // In a new tree, counting symbol 0 lifts node 0 to 2 while nodes 1 to 313 stay at 1, so it
    // trades places with node 313.
    if (k > m_frequency[l]) {
      while (k > m_frequency[++l]) {
      }
      --l;
      m_frequency[c] = m_frequency[l];
      m_frequency[l] = k;

      // The subtrees change places with the counts; an inner node has two children to point at the
      // new parent, a leaf one entry.
      const int i = m_son[c];
      m_parent[i] = l;
      if (i < kNodes)
        m_parent[i + 1] = l;
      const int j = m_son[l];
      m_son[l] = i;
      m_parent[j] = c;
      if (j < kNodes)
        m_parent[j + 1] = c;
      m_son[c] = j;
      c = l;
    }
    c = m_parent[c];
  } while (c != 0);
}
} // namespace Lzhuf
