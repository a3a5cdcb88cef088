#pragma once

#include "install/LzhufModel.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>

// Unpacks one payload entry. The packed data carries no length; the caller asks for exactly
// the unpacked size from the entry header, in as many pieces as it likes. Past the end of the
// packed data the bit reader gets zero bytes, so decoding never reads outside the buffer; the
// caller learns from overran() that the data could not have produced what it asked for.
class TLzhufDecoder
{
public:
  explicit TLzhufDecoder(QByteArrayView packed);

  // Writes the next count bytes of the unpacked stream to out.
  void decode(char *out, qsizetype count);

  // Packed bytes taken so far (for a progress bar); may exceed the packed size on overrun.
  qint64 packedBytesRead() const { return m_next; }
  // True once a bit past the end of the packed data was needed.
  bool overran() const { return m_next * 8 - m_bitsLeft > m_packed.size() * 8; }

private:
  int readBit();
  int readBits(int count);
  int decodeSymbol();
  int decodePosition();
  void put(char byte, char *&out);

  QByteArrayView m_packed;
  qint64 m_next = 0; // index of the next packed byte to load
  std::uint32_t m_bits = 0;
  int m_bitsLeft = 0;
  Lzhuf::TAdaptiveTree m_tree;
  std::array<char, Lzhuf::kRingSize> m_ring{};
  int m_ringPos = Lzhuf::kRingStart;
  int m_copyFrom = 0; // ring position of the next byte of an unfinished copy
  int m_copyLeft = 0; // bytes of it still to give
};

// Convenience for tests and tools: the whole entry at once.
QByteArray LzhufDecode(QByteArrayView packed, qsizetype unpackedSize, bool *overran = nullptr);
