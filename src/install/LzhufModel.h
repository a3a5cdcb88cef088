#pragma once

#include <array>
#include <cstdint>

// The parameters and the adaptive Huffman model shared by the payload's decoder and the
// packer's encoder. Both sides must update the model identically after every symbol, so it
// lives in one place.
namespace Lzhuf
{
constexpr int kRingSize = 4096;                    // sliding dictionary
constexpr int kLookAhead = 60;                     // longest copy
constexpr int kThreshold = 2;                      // copies are longer than this
constexpr int kRingStart = kRingSize - kLookAhead; // first write position; bytes before are blanks
constexpr int kSymbols = 256 - kThreshold + kLookAhead; // 256 literals + 58 copy lengths
constexpr int kNodes = kSymbols * 2 - 1;
constexpr int kRoot = kNodes - 1;
constexpr unsigned kMaxFrequency = 0x8000; // the tree is halved when the root reaches it

// Copy symbols carry the length: symbol 256 is a copy of 3 bytes.
constexpr int CopySymbol(int length)
{
  return 255 - kThreshold + length;
}
constexpr int CopyLength(int symbol)
{
  return symbol - 255 + kThreshold;
}

// The fixed code for the upper 6 bits of a copy position: a canonical prefix code whose
// lengths are 3 (one value), 4 (3), 5 (8), 6 (12), 7 (24) and 8 bits (16), the shortest codes
// for the nearest positions.
int PositionCodeLength(int upper);
// The code left-aligned in a byte.
int PositionCode(int upper);
// For a byte read ahead: which upper bits its leading code names, and that code's length.
int PositionFromByte(int byte);
int PositionLengthFromByte(int byte);

class TAdaptiveTree
{
public:
  TAdaptiveTree();

  // Node of the leaf for a symbol, and the walk up (the root has no parent).
  int leafNode(int symbol) const { return m_parent[symbol + kNodes]; }
  int parent(int node) const { return m_parent[node]; }
  // Children of an inner node are son(node) (bit 0) and son(node) + 1 (bit 1); a leaf's son
  // is its symbol + kNodes.
  int son(int node) const { return m_son[node]; }

  // Counts one more use of the symbol and keeps the tree ordered by frequency.
  void update(int symbol);

private:
  void rebuild();

  std::array<std::uint32_t, kNodes + 1> m_frequency{}; // the extra one is a stop mark
  std::array<int, kNodes + kSymbols> m_parent{};
  std::array<int, kNodes> m_son{};
};
} // namespace Lzhuf
