// The installer's reading of its own file: finding the payload, checking the entry headers
// and unpacking each entry, plus the LZHUF decoder on raw input.
#include "install/LzhufDecoder.h"
#include "install/Payload.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace
{
// Keeps one input's work small; the decoder's cost grows with the size asked for.
constexpr qint64 kMaxUnpacked = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  // The decoder alone: ask for more than the input could hold, so the zero feed is exercised.
  LzhufDecode(bytes, std::min<qint64>(static_cast<qint64>(size) * 3 + 1, kMaxUnpacked));

  QByteArray copy = bytes;
  QBuffer file(&copy);
  file.open(QIODevice::ReadOnly);
  const auto location = Payload::FindPayload(file);
  if (!location)
    return 0;
  QString error;
  const auto entries = Payload::ReadEntries(file, *location, &error);
  if (!entries)
    return 0;
  for (const Payload::TEntry &entry : *entries) {
    const QByteArray packed = bytes.mid(entry.DataOffset, entry.PackedSize);
    bool overran = false;
    const QByteArray unpacked =
        LzhufDecode(packed, std::min(entry.UnpackedSize, kMaxUnpacked), &overran);
    if (entry.isPatchRecord() && !overran)
      Payload::ParsePatchRecord(unpacked, location->programLength(), &error);
  }
  return 0;
}
