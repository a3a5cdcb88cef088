/*
 * Turns packed bits into literals and copies taken from a 4096-byte ring of recent output.
 * decode() drives it: decodeSymbol() walks the adaptive tree, and decodePosition() adds a distance
 * when the symbol is a copy. Tree, ring and bit position carry over between calls, so one decoder
 * serves one entry, from its start and in order.
 */
#include "install/LzhufDecoder.h"

#include <QByteArray>

using namespace Lzhuf;

TLzhufDecoder::TLzhufDecoder(QByteArrayView packed) : m_packed(packed)
{
  std::fill(m_ring.begin(), m_ring.begin() + kRingStart, ' ');
}

int TLzhufDecoder::readBit()
{
  if (m_bitsLeft == 0) {
    m_bits = m_next < m_packed.size() ? static_cast<std::uint8_t>(m_packed[m_next]) : 0;
    // Counts on past the end too, because overran() compares the bits taken with the packed size.
    ++m_next;
    m_bitsLeft = 8;
  }
  --m_bitsLeft;
  return static_cast<int>((m_bits >> m_bitsLeft) & 1);
}

int TLzhufDecoder::readBits(int count)
{
  int value = 0;
  while (count-- > 0)
    value = (value << 1) | readBit();
  return value;
}

int TLzhufDecoder::decodeSymbol()
{
  int node = m_tree.son(kRoot);
  while (node < kNodes)
    node = m_tree.son(node + readBit());
  const int symbol = node - kNodes;
  m_tree.update(symbol);
  return symbol;
}

// The distance back, less one: a prefix code for the upper 6 bits, then the lower 6 plain.
int TLzhufDecoder::decodePosition()
{
  const int lead = readBits(8);
  const int length = PositionLengthFromByte(lead);
  // The byte read ahead already holds 8 - length of the lower bits.
  const int rest = (lead << (length - 2)) | readBits(length - 2);
  // The mask drops code bits left above the lower six. Lead 5 has a 3-bit code, so rest is 10 or
  // 11.
  return (PositionFromByte(lead) << 6) | (rest & 0x3F);
}

void TLzhufDecoder::put(char byte, char *&out)
{
  *out++ = byte;
  m_ring[m_ringPos] = byte;
  m_ringPos = (m_ringPos + 1) & (kRingSize - 1);
}

void TLzhufDecoder::decode(char *out, qsizetype count)
{
  while (count > 0) {
    if (m_copyLeft > 0) {
      const char byte = m_ring[m_copyFrom];
      m_copyFrom = (m_copyFrom + 1) & (kRingSize - 1);
      --m_copyLeft;
      put(byte, out);
      --count;
      continue;
    }
    const int symbol = decodeSymbol();
    if (symbol < 256) {
      put(static_cast<char>(symbol), out);
      --count;
      continue;
    }
    // Position 0 is the byte just written. A copy longer than its distance rereads its own output,
    // so 60 bytes from position 0 repeat one byte.
    m_copyFrom = (m_ringPos - decodePosition() - 1) & (kRingSize - 1);
    m_copyLeft = CopyLength(symbol);
  }
}

QByteArray LzhufDecode(QByteArrayView packed, qsizetype unpackedSize, bool *overran)
{
  QByteArray out(unpackedSize, Qt::Uninitialized);
  TLzhufDecoder decoder(packed);
  decoder.decode(out.data(), out.size());
  if (overran)
    *overran = decoder.overran();
  return out;
}
