// Arbitrary header values through the encoded-word and reference decoders.
#include "message/HeaderDecoding.h"
#include "message/TCharsetDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
  // Shared by all inputs of a run. The results below are dropped: an input fails only by crashing
  // or by a sanitizer's report.
  static TCharsetDecoder decoder;
  DecodeHeaderText(text, decoder);
  DecodeHeaderLine(text, decoder);
  Utf8Class(text);
  GetCharset(text);
  DecodeReferences(text);
  return 0;
}
